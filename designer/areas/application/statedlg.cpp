// designer/areas/application/statedlg.cpp — the lifecycle state editor and
// its configuration picker.

#include "designer/areas/application/statedlg.h"

#include "designer/areas/application/rmclassify.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// This string is the first entry of the six callback combos, and collectCallbacks compares against
// the same text to recognise a slot left without a callback.
constexpr UINT kNoCallback = 29830;
// Both spin controls share this range and start value. The start value 5 also stands in when load
// finds no usable stored number.
constexpr int kSpinLow = 1, kSpinHigh = 99, kSpinStart = 5;
constexpr LONG kOtherStatesMax = 500;
constexpr UINT kMsgNumberCut = 40700;
constexpr UINT kMsgStateNameTooLong = 40701;
constexpr int kPickerList = 29941, kPickerApply = 29942, kPickerCancel = 29943;
// Three matches the name slots for renditions and prints in the record, which
// StateDialog::onCommand fills from the picker's result.
constexpr int kMaxPicked = 3;

// The template is built on the first call and kept in a function-local static, so the reference
// handed to the base class constructor stays valid for the rest of the program.
const plat::DialogTemplate& stateTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kStateDialog, "Lifecycle State");
        add(kStTabs, ControlKind::kTab);
        add(kStNameLabel, ControlKind::kStatic, "Name:");
        add(kStName, ControlKind::kEdit);
        add(kStKindLabel, ControlKind::kStatic, "State kind:");
        add(kStKind, ControlKind::kCombo);
        add(kStDisplayLabel, ControlKind::kStatic, "Display name:");
        add(kStDisplay, ControlKind::kEdit);
        add(kStDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kStDescription, ControlKind::kEdit);
        // What the client and the lifecycle service make of each bit: a new
        // document or a new revision takes the first linked state that has
        // its bit; the security actions' command covers a compound
        // document's children with the third.
        add(kStNewDocumentsStart, ControlKind::kCheckBox, "New documents may start in this state");
        add(kStRevisionsStart, ControlKind::kCheckBox, "New revisions may start in this state");
        add(kStSecurityToChildren, ControlKind::kCheckBox, "Security actions also reach the compound document's children");
        add(kStSecurityActions, ControlKind::kButton, "Security Actions...");
        add(kStPreLabel, ControlKind::kStatic, "Before the transition:");
        add(kStPre1, ControlKind::kCombo);
        add(kStPre2, ControlKind::kCombo);
        add(kStPre3, ControlKind::kCombo);
        add(kStPostLabel, ControlKind::kStatic, "After the transition:");
        add(kStPost1, ControlKind::kCombo);
        add(kStPost2, ControlKind::kCombo);
        add(kStPost3, ControlKind::kCombo);
        add(kStCaseChange, ControlKind::kCheckBox, "Change the case of the profile");
        add(kStCaseDirection, ControlKind::kCombo);
        add(kStRenditions, ControlKind::kCheckBox, "Request renditions");
        add(kStRenditionsPick, ControlKind::kButton, "Render...");
        add(kStPrints, ControlKind::kCheckBox, "Request prints");
        add(kStPrintsPick, ControlKind::kButton, "Prints...");
        add(kStFolderActions, ControlKind::kCheckBox, "Run the folder actions");
        add(kStFolderActionsEdit, ControlKind::kButton, "Folders...");
        add(kStDeleteLifecycle, ControlKind::kCheckBox, "Delete the lifecycle");
        add(kStDeleteRenditions, ControlKind::kCheckBox, "Delete the renditions");
        add(kStDeleteDocument, ControlKind::kCheckBox, "Delete the document");
        add(kStRevision1, ControlKind::kCheckBox, "Number the revision");
        add(kStRevision2, ControlKind::kCheckBox, "Number the revision again");
        add(kStNumbering, ControlKind::kCheckBox, "Number the document");
        add(kStLinkVersions, ControlKind::kCheckBox, "Update the linked versions");
        add(kStLinkVersionsSet, ControlKind::kRadio, "To the latest", st::kGroup);
        add(kStLinkVersionsClear, ControlKind::kRadio, "To the released");
        add(kStMovePrevious, ControlKind::kCheckBox, "Move previous versions to");
        add(kStPreviousState, ControlKind::kCombo);
        add(kStWip, ControlKind::kCheckBox, "Move work in progress to");
        add(kStWipOption, ControlKind::kCombo);
        add(kStWipState, ControlKind::kCombo);
        add(kStSinglePrevious, ControlKind::kCheckBox, "Check for one previous version");
        add(kStAddVersion, ControlKind::kCheckBox, "Add as a new version");
        add(kStAddVersionOption, ControlKind::kCheckBox, "Keep the version label");
        add(kStMovePreviousHere, ControlKind::kCheckBox, "Move the previous version here");
        add(kStDeleteThis, ControlKind::kRadio, "Delete this document", st::kGroup);
        add(kStMoveThis, ControlKind::kRadio, "Move this document to");
        add(kStThisState, ControlKind::kCombo);
        add(kStMerge, ControlKind::kCheckBox, "Merge the lifecycles");
        add(kStModifyParents, ControlKind::kCheckBox, "Modify the parents' links");
        add(kStStateCheck, ControlKind::kCheckBox, "Check another state");
        add(kStStateCheckKind, ControlKind::kCombo);
        add(kStHfOn, ControlKind::kCheckBox, "Keep versions");
        add(kStHfLabel, ControlKind::kStatic, "Versions kept:");
        add(kStHfNumber, ControlKind::kEdit, "", st::kNumber);
        add(kStHfSpin, ControlKind::kSpin);
        add(kStHfOption, ControlKind::kCheckBox, "Purge older versions");
        add(kStVlOn, ControlKind::kCheckBox, "Limit the versions");
        add(kStVlRadioSet, ControlKind::kRadio, "Keep the newest", st::kGroup);
        add(kStVlRadioClear, ControlKind::kRadio, "Keep the released");
        add(kStVlLabel, ControlKind::kStatic, "Count:");
        add(kStVlCount, ControlKind::kEdit, "", st::kNumber);
        add(kStVlSpin, ControlKind::kSpin);
        add(kStVlDependent, ControlKind::kCheckBox, "Count the released too");
        add(kStVlOption1, ControlKind::kCheckBox, "Archive the rest");
        add(kStVlChoice, ControlKind::kCombo);
        add(kStVlOption4, ControlKind::kCheckBox, "Keep the renditions");
        add(kStRmOn, ControlKind::kCheckBox, "Records management");
        add(kStRmNotDeclared, ControlKind::kRadio, "Do not declare", st::kGroup);
        add(kStRmDeclared, ControlKind::kRadio, "Declare as a record");
        add(kStRmPathLabel, ControlKind::kStatic, "File plan:");
        add(kStRmPath, ControlKind::kEdit, "", st::kReadOnly);
        add(kStRmTypeLabel, ControlKind::kStatic, "Record type:");
        add(kStRmType, ControlKind::kEdit, "", st::kReadOnly);
        add(kStRmViewLabel, ControlKind::kStatic, "View:");
        add(kStRmView, ControlKind::kEdit, "", st::kReadOnly);
        add(kStRmPick, ControlKind::kButton, "Classify...");
        add(kStSourceLabel, ControlKind::kStatic, "Replicated from:");
        add(kStSource, ControlKind::kEdit, "", st::kReadOnly);
        add(kStTimeLabel, ControlKind::kStatic, "Replicated on:");
        add(kStTime, ControlKind::kEdit, "", st::kReadOnly);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kStClose, ControlKind::kButton, "Cancel");
        add(kStSave, ControlKind::kButton, "Save");
        return add.done();
    }();
    return tpl;
}

constexpr int kPreCombos[3] = {kStPre1, kStPre2, kStPre3};
constexpr int kPostCombos[3] = {kStPost1, kStPost2, kStPost3};

// Pairs a check box or radio button with its bit in a flag word. Loading and collecting walk the
// same tables, so a new entry is both shown and stored without further code.
struct Bit {
    int control;
    DWORD mask;
};
// Check boxes of the transition word (bit 2 is the direction combo, bit 12
// the radio pair).
constexpr Bit kTransitionBoxes[] = {{kStFolderActions, 1u << 0}, {kStCaseChange, 1u << 1},
                                    {kStRenditions, 1u << 3},    {kStPrints, 1u << 4},
                                    {kStDeleteDocument, 1u << 5}, {kStRevision1, 1u << 6},
                                    {kStRevision2, 1u << 7},     {kStNumbering, 1u << 8},
                                    {kStDeleteLifecycle, 1u << 9}, {kStDeleteRenditions, 1u << 10},
                                    {kStLinkVersions, 1u << 11}};
// Set when the second entry of the direction combo is selected. It goes by the selection index, so
// the order in which onInitDialog adds the two entries matters.
constexpr DWORD kCaseDirection = 1u << 2;
// Counts only while kLinkVersions is set: load and collectTransitions leave the radio pair and
// this bit alone otherwise.
constexpr DWORD kLinkVersionsLatest = 1u << 12;
constexpr DWORD kLinkVersions = 1u << 11;
// The controls of the single-previous-version group, in the order they are read.
constexpr Bit kSingleBoxes[] = {{kStAddVersion, version::kAddVersion},
                                {kStDeleteThis, version::kDeleteThis},
                                {kStMovePreviousHere, version::kMovePreviousHere},
                                {kStAddVersionOption, version::kAddVersionOption},
                                {kStModifyParents, version::kModifyParents},
                                {kStMoveThis, version::kMoveThis},
                                {kStMerge, version::kMerge}};

// Changes just the masked bits and keeps the others, so bits of the record that this dialog does
// not show survive a save.
void setBit(DWORD& word, DWORD mask, bool on) { word = on ? (word | mask) : (word & ~mask); }

// First control id of a page. Together with pageLast it gives the inclusive id range that showPage
// reveals, so a control added to a page must have an id inside that range. The repository page has
// three separate ranges, picked by library type, and the default branch serves the replication
// page.
int pageFirst(UINT page, LONG libType)
{
    switch (page) {
    case kPageTransition: return 29860;
    case kPageVersion: return 29880;
    case kPageSecurity: return 29830;
    case kPageGeneralState: return 29840;
    case kPageRepository: return libType == vyxLibTypeBrixomDS ? 29900 : libType == vyxLibTypeVelcorDoc ? 29910 : 29920;
    default: return 29935;
    }
}

// The upper bound must use the same library type as pageFirst. Mixing types would reveal controls
// of another repository, because the three ranges 29900-29904, 29910-29919 and 29920-29930 lie
// next to each other.
int pageLast(UINT page, LONG libType)
{
    switch (page) {
    case kPageTransition: return 29877;
    case kPageVersion: return 29898;
    case kPageSecurity: return 29835;
    case kPageGeneralState: return 29854;
    case kPageRepository: return libType == vyxLibTypeBrixomDS ? 29904 : libType == vyxLibTypeVelcorDoc ? 29919 : 29930;
    default: return 29939;
    }
}

} // namespace

// Drops empty names and the "none" entry, ignoring case, and keeps the order of the rest. With a
// none entry, "A" and "B" chosen, the result is "A", "B", so used slots come first and gaps close
// up. Duplicates are kept.
std::vector<std::string> packCallbacks(const std::vector<std::string>& chosen, const std::string& noneEntry)
{
    std::vector<std::string> packed;
    for (const std::string& name : chosen)
        if (!name.empty() && !equalNoCase(name, noneEntry))
            packed.push_back(name);
    return packed;
}

// The record is passed to the base class as a plain DmObj, and state() gives the typed view of it.
// The records client loaded here is what pickClassification later hands to the classification
// dialog.
StateDialog::StateDialog(ClientLib* lib, StateCfg* record, LONG mode, std::string sourceName, LONG cache)
    : EditorDialog(stateTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kStSave,
                   kStClose),
      cache_(cache)
{
    ter_ = loadRecordsClient();
}

// Fills the lists before the record is loaded, because load selects entries by text or data and
// needs them to be there. Defaults are set on the way, so a new state, which skips load, starts
// with a usable form.
bool StateDialog::onInitDialog()
{
    // The result is kept for releaseLibrary. The name searches and both record reads happen
    // between the two calls, and no return lies between them.
    const bool activated = activateLibrary();
    libType_ = lib_->session.hdr.libType;
    const UINT title = mode_ == kModeCopy ? 29801 : mode_ == kModeEdit ? 29802 : mode_ == kModeView ? 29803 : 29800;
    setTitle(areaString(title));
    // The name is locked when editing an existing state, while a new state or a copy can be named.
    enableControl(kStName, mode_ != kModeEdit);
    // Both combos offer the same three texts with the data values 1, 0 and 2. The data is what
    // gets stored, not the position, and the start selection is the entry with data 0, the second
    // in the list.
    for (auto [combo, first] : {std::pair{kStKind, 0}, std::pair{kStWipOption, 0}}) {
        (void)first;
        plat::Control* c = control(combo);
        c->addItem(areaString(29817), 1);
        c->addItem(areaString(29818), 0);
        c->addItem(areaString(29819), 2);
        selectByData(combo, 0);
    }
    // The area comes from the record itself, so the caller must have filled achName2 before the
    // dialog opens, even for a new state.
    const std::string area = fieldText(state()->hdr.achName2);
    const std::vector<std::string> plugins = callbackPluginNames(lib_, area, true);
    for (int combo : {kStPre1, kStPre2, kStPre3, kStPost1, kStPost2, kStPost3}) {
        control(combo)->addItem(areaString(kNoCallback));
        for (const std::string& p : plugins)
            control(combo)->addItem(p);
    }
    // The spin control and its edit field are set separately, here and wherever else a number is
    // shown. Setting one alone would let them show different values.
    for (auto [spin, edit] : {std::pair{kStHfSpin, kStHfNumber}, std::pair{kStVlSpin, kStVlCount}}) {
        control(spin)->setRange(kSpinLow, kSpinHigh);
        control(spin)->setValue(kSpinStart);
        setItemText(edit, std::to_string(kSpinStart));
    }
    setChecked(kStVlRadioSet, 1);
    control(kStCaseDirection)->addItem(areaString(29820), 0);
    control(kStCaseDirection)->addItem(areaString(29821), 1);
    // Start choice of the link-versions pair. It stays in force when the stored word has bit 11
    // clear, since load then leaves both radio buttons untouched.
    setChecked(kStLinkVersionsClear, 1);
    // The other states of the area, without this one.
    const std::vector<std::string> others =
        searchedConfigurationNames(lib_, vyxDmObjTypeStateCfg, area, kOtherStatesMax, cache_);
    // A record without a name falls back to the text of the name field. The comparison below
    // ignores case, so a state is not offered as its own target because of different capitals.
    const std::string self = state()->hdr.achName[0] ? fieldText(state()->hdr.achName) : itemText(kStName);
    for (int combo : {kStPreviousState, kStWipState, kStThisState})
        for (const std::string& name : others)
            if (!equalNoCase(name, self))
                control(combo)->addItem(name);
    // The data values do not follow the list order: the third entry carries 3 and the fourth 2.
    // The data goes into the state check bits, so entries can be reordered on screen but their
    // numbers must stay.
    static constexpr std::pair<UINT, DWORD> checks[] = {{29825, 0}, {29826, 1}, {29827, 3}, {29828, 2}, {29829, 4}};
    for (auto [text, data] : checks)
        control(kStStateCheckKind)->addItem(areaString(text), data);
    selectByData(kStStateCheckKind, 0);
    setChecked(kStDeleteThis, 1);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kStName)->handle(), libType_);
    control(kStDescription)->setTextLimit(kDescriptionLimit);
    // The library's own configuration is read once here and kept in libCfg_, which
    // pickClassification passes on.
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&libCfg_), libType_, vyxDmObjTypeLibCfg, nullptr);
    vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(&libCfg_), lib_, handle(), 0);
    // The library type is written into the record before it is retrieved.
    state()->hdr.libType = libType_;
    // Starts without the replication page. For an existing state, load builds the tabs again once
    // the record's flags are known.
    buildTabs(false);
    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    // Released before the result is tested, so a failed read gives the library back too.
    releaseLibrary(activated);
    // When the record cannot be read the dialog closes as cancelled, before load could show a
    // half-filled record.
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    if (mode_ != kModeNew)
        load();
    applyDependencies();
    showPage();
    return true;
}

// Clears the tabs first, so it can run more than once. The page id serves both as the string id of
// the tab text and as the item data by which showPage finds the page. The first tab is selected
// afterwards.
void StateDialog::buildTabs(bool replicated)
{
    plat::Control* tabs = control(kStTabs);
    tabs->clearItems();
    for (UINT page : {kPageTransition, kPageVersion, kPageSecurity, kPageGeneralState, kPageRepository})
        tabs->addItem(areaString(page), page);
    if (replicated)
        tabs->addItem(areaString(kPageReplication), kPageReplication);
    tabs->setSelection(0);
}

// Hides the ids 29820 to 29939, which cover the pages, then reveals the range of the selected tab.
// Without a selected tab the data is 0 and nothing is revealed. On the version page, for example,
// the ids 29880 to 29898 come back.
void StateDialog::showPage()
{
    showRange(29820, 29939, false);
    const UINT page = static_cast<UINT>(selectedData(kStTabs, 0));
    if (page)
        showRange(pageFirst(page, libType_), pageLast(page, libType_), true);
    applyDependencies();
}

// Copies the record to the controls, the counterpart of the collect methods. It runs after the
// record was read and the combos were filled. Bits that have no control here are left for the
// collect methods to preserve.
void StateDialog::load()
{
    StateCfg& s = *state();
    buildTabs((s.hdr.dwFlags & kDmObjFlagStored) != 0);
    setItemText(kStName, fieldText(s.hdr.achName));
    setItemText(kStDescription, fieldText(s.achDescription));
    // The state kind sits in the low three bits of this word, and collectGeneral writes back just
    // those bits.
    selectByData(kStKind, s.dwFlags3800 & 0x7u);
    setItemText(kStDisplay, fieldText(s.achStateName));
    setItemText(kStSource, fieldText(s.cfg.achReplicatedFrom));
    char when[128] = {};
    // A time of 0 means no replication time, and the field then stays empty.
    if (s.cfg.lReplicatedTime)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, s.cfg.lReplicatedTime);
    setItemText(kStTime, when);
    const DWORD t = s.dwFlags3692;
    for (const Bit& b : kTransitionBoxes)
        setChecked(b.control, (t & b.mask) ? 1 : 0);
    control(kStCaseDirection)->setSelection((t & kCaseDirection) ? 1 : 0);
    if (t & kLinkVersions) {
        setChecked(kStLinkVersionsSet, (t & kLinkVersionsLatest) ? 1 : 0);
        setChecked(kStLinkVersionsClear, (t & kLinkVersionsLatest) ? 0 : 1);
    }
    // This is a reference, not a copy: the default chosen below for the single-previous group goes
    // into the record itself.
    DWORD& v = s.dwFlags3696;
    setChecked(kStMovePrevious, (v & version::kMovePrevious) ? 1 : 0);
    setChecked(kStWip, (v & version::kWip) ? 1 : 0);
    setChecked(kStSinglePrevious, (v & version::kSinglePrevious) ? 1 : 0);
    setChecked(kStStateCheck, (v & version::kStateCheck) ? 1 : 0);
    if (v & version::kMovePrevious)
        selectByText(kStPreviousState, fieldText(s.achText3700));
    if (v & version::kWip)
        selectByText(kStWipState, fieldText(s.achText3733));
    selectByData(kStWipOption, (v & version::kWipOptionMask) >> version::kWipOptionShift);
    selectByData(kStStateCheckKind, (v & version::kStateCheckMask) >> version::kStateCheckShift);
    if (v & version::kSinglePrevious) {
        // The group needs one of its two outcomes. If neither bit is stored, deleting this
        // document becomes the choice.
        if (!(v & (version::kDeleteThis | version::kMoveThis)))
            v |= version::kDeleteThis;
        loadSinglePrevious(v);
    }
    // An empty slot leaves its combo unselected by this loop, which collectCallbacks later reads
    // as no callback in that place.
    for (int i = 0; i < 3; ++i) {
        if (s.aachNames576[i][0])
            selectByText(kPreCombos[i], fieldText(s.aachNames576[i]));
        if (s.aachNames771[i][0])
            selectByText(kPostCombos[i], fieldText(s.aachNames771[i]));
    }
    // The three check boxes are reached by counting up from the first id, so their ids must be
    // consecutive and in bit order: bit 0 for new documents, bit 1 for new revisions, bit 2 for
    // the security actions on children.
    for (int bit = 0; bit < 3; ++bit)
        setChecked(kStNewDocumentsStart + bit, (s.dwFlags968 >> bit) & 1u);
    // The same word is read in three ways depending on the library type. Bit 0 switches the page's
    // feature on in each of them, but the other bits differ, so a bit position must not be carried
    // from one branch to another.
    const DWORD r = s.dwLibFlags;
    if (libType_ == vyxLibTypeBrixomDS) {
        setChecked(kStHfOn, r & 1u);
        setChecked(kStHfOption, (r >> 6) & 1u);
        // The number is a bit field inside the flag word. A field of 0 means no number was stored,
        // since collectRepository stores at least 1, and the form then shows 5.
        int n = static_cast<int>((r & kHfNumberMask) >> kHfNumberShift);
        if (n == 0)
            n = kSpinStart;
        setItemText(kStHfNumber, std::to_string(n));
        control(kStHfSpin)->setValue(n);
    } else if (libType_ == vyxLibTypeVelcorDoc) {
        setChecked(kStVlOn, r & 1u);
        setChecked(kStVlOption1, (r >> 1) & 1u);
        setChecked(kStVlRadioSet, (r >> 2) & 1u);
        // The two radio buttons show one bit, so the second is set to the opposite of the first.
        setChecked(kStVlRadioClear, ((r >> 2) & 1u) ? 0 : 1);
        setChecked(kStVlDependent, (r >> 3) & 1u);
        setChecked(kStVlOption4, (r >> 4) & 1u);
        // A count of 0 or less is shown as the start value 5.
        const int n = s.lValue504 > 0 ? s.lValue504 : kSpinStart;
        setItemText(kStVlCount, std::to_string(n));
        control(kStVlSpin)->setValue(n);
        selectByText(kStVlChoice, fieldText(s.achText508));
    } else {
        setChecked(kStRmOn, r & 1u);
        // Only the value 1 counts as declared. Anything else resets the three ids to 0 and leaves
        // the path, type and view fields unfilled.
        const bool declared = s.lValue64440 == 1;
        setChecked(kStRmDeclared, declared ? 1 : 0);
        setChecked(kStRmNotDeclared, declared ? 0 : 1);
        componentId_ = declared ? s.lValue64960 : 0;
        recordTypeId_ = declared ? s.lValue64964 : 0;
        viewId_ = declared ? s.lValue64968 : 0;
        if (declared) {
            setItemText(kStRmPath, fieldText(s.achText64444));
            setItemText(kStRmType, fieldText(s.achText64701));
            setItemText(kStRmView, std::to_string(viewId_));
        }
    }
}

// Shows the seven bits of the group. Besides load, onEvent calls it when the group is ticked
// again, with the word taken from the record. It works on a copy of the word, so its own fallback
// to deleting changes the radio button and not the record.
void StateDialog::loadSinglePrevious(DWORD v)
{
    for (const Bit& b : kSingleBoxes)
        setChecked(b.control, (v & b.mask) ? 1 : 0);
    if (!(v & (version::kDeleteThis | version::kMoveThis)))
        setChecked(kStDeleteThis, 1);
    if (v & version::kMoveThis)
        selectByText(kStThisState, fieldText(state()->achText3766));
}

// Derives what is enabled from the current check marks, and clears marks that have lost their
// condition. It runs after clicks and page changes and can be repeated without harm. The order
// matters: outer boxes are cleared before the ones that depend on them are read.
void StateDialog::applyDependencies()
{
    // A viewed state has the range 29802 to 29939 disabled apart from the close button, and
    // nothing further down may enable a control again.
    if (mode_ == kModeView) {
        disableRange(29802, 29939, {kStClose});
        return;
    }
    auto on = [&](int id) { return isChecked(id) == 1; };
    // Deleting the document makes the other transitions pointless, so the rest of the page is
    // disabled. The delete box itself stays enabled so the choice can be undone, and the other
    // marks are kept. The test of control(id) skips ids in the range that have no control.
    const bool deleting = on(kStDeleteDocument);
    for (int id = 29860; id <= 29877; ++id)
        if (control(id) && id != kStDeleteDocument)
            enableControl(id, !deleting);
    // Refines the loop above, which enabled the whole page: a detail control is usable only while
    // its own box is ticked. This is skipped while deleting, as it would enable controls the loop
    // has just disabled.
    if (!deleting) {
        enableControl(kStCaseDirection, on(kStCaseChange));
        enableControl(kStRenditionsPick, on(kStRenditions));
        enableControl(kStPrintsPick, on(kStPrints));
        enableControl(kStFolderActionsEdit, on(kStFolderActions));
        enableControl(kStLinkVersionsSet, on(kStLinkVersions));
        enableControl(kStLinkVersionsClear, on(kStLinkVersions));
    }
    enableControl(kStPreviousState, on(kStMovePrevious));
    enableControl(kStWipOption, on(kStWip));
    enableControl(kStWipState, on(kStWip));
    enableControl(kStStateCheckKind, on(kStStateCheck));
    const bool single = on(kStSinglePrevious);
    // First step of a cascade. Clearing the add-version mark here makes "adding" false below,
    // which in turn clears merge, the label option and the move of the previous version.
    if (!single) {
        setChecked(kStAddVersion, 0);
        setChecked(kStModifyParents, 0);
    }
    enableControl(kStAddVersion, single);
    enableControl(kStModifyParents, single);
    const bool adding = single && on(kStAddVersion);
    if (!adding) {
        setChecked(kStMerge, 0);
        setChecked(kStAddVersionOption, 0);
        setChecked(kStMovePreviousHere, 0);
    }
    // The two radio buttons are disabled with the rest but keep their marks, so one of them is
    // still chosen when the controls open again.
    for (int id : {kStMerge, kStDeleteThis, kStMoveThis, kStAddVersionOption, kStMovePreviousHere})
        enableControl(id, adding);
    enableControl(kStThisState, adding && on(kStMoveThis));
    enableControl(kStHfNumber, on(kStHfOn));
    enableControl(kStHfSpin, on(kStHfOn));
    const bool limit = on(kStVlOn);
    for (int id : {kStVlRadioSet, kStVlRadioClear, kStVlCount, kStVlSpin})
        enableControl(id, limit);
    // Needs both the limit and the first radio button, unlike the other controls of this group,
    // which need just the limit.
    enableControl(kStVlDependent, limit && on(kStVlRadioSet));
    enableControl(kStVlChoice, limit);
    enableControl(kStRmPick, !on(kStRmNotDeclared));
}

// Keeps the form consistent after user input: a new tab shows its page, a click updates the
// dependencies, and a spin change updates the number next to it. The base class then receives the
// event in each case.
void StateDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kStTabs) {
        showPage();
    } else if (e.kind == plat::ControlEvent::kClicked) {
        if (e.controlId == kStSinglePrevious && isChecked(kStSinglePrevious) == 1) {
            // The group's stored bits come back as they were.
            applyDependencies();
            // Reads the record and not the screen, so marks changed in the group since the record
            // was last written are replaced. The call of applyDependencies after this chain is
            // then needed again, because the restored add-version mark decides which of the
            // group's controls open.
            loadSinglePrevious(state()->dwFlags3696);
        } else if (e.controlId == kStAddVersion && isChecked(kStAddVersion) == 1) {
            // Adding a version and modifying the parents exclude each other: ticking one clears
            // the other. The dependencies follow afterwards, so a cleared add-version mark also
            // clears the marks below it.
            setChecked(kStModifyParents, 0);
        } else if (e.controlId == kStModifyParents && isChecked(kStModifyParents) == 1) {
            setChecked(kStAddVersion, 0);
        }
        applyDependencies();
    } else if (e.kind == plat::ControlEvent::kValueChanged && (e.controlId == kStHfSpin || e.controlId == kStVlSpin)) {
        // Wraps around at the ends of the range: a step to 100 gives 1, and a step to 0 gives 99.
        const int value = e.item < kSpinLow ? kSpinHigh : e.item > kSpinHigh ? kSpinLow : e.item;
        setItemText(e.controlId == kStHfSpin ? kStHfNumber : kStVlCount, std::to_string(value > 0 ? value : kSpinStart));
    }
    plat::Dialog::onEvent(e);
}

// Opens the side dialogs. They work on the record directly, not on controls, so the collect
// methods have nothing to gather for them and store() takes the result along.
void StateDialog::onCommand(UINT id)
{
    StateCfg& s = *state();
    switch (id) {
    // The editor gets the record's own step array and the dialog's mode.
    case kStSecurityActions:
        vyxcfgutil_securityactionSet(mode_, vyxDmObjTypeStateCfg, kStepEntryCount,
                                     reinterpret_cast<CfgSecurityAction*>(s.aSteps), lib_, handle());
        return;
    case kStFolderActionsEdit:
        vyxcfgutil_folderactionSet(mode_, vyxDmObjTypeStateCfg, kGroupEntryCount,
                                   reinterpret_cast<CfgFolderAction*>(s.aGroups), lib_, handle());
        return;
    case kStRenditionsPick:
    case kStPrintsPick: {
        const bool renditions = id == kStRenditionsPick;
        // Both kinds have three slots of 65 characters, so one code path serves them and differs
        // just in the array and the object type.
        char (*names)[65] = renditions ? s.aachNames64243 : s.aachNames64048;
        std::vector<std::string> chosen;
        for (int i = 0; i < 3; ++i)
            if (names[i][0])
                chosen.push_back(fieldText(names[i]));
        ConfigPickerDialog picker(lib_, renditions ? vyxDmObjTypeRenditionCfg : vyxDmObjTypePrintCfg,
                                  fieldText(s.hdr.achName2), chosen);
        // All three slots are rewritten after OK. With one name chosen, slot 0 takes it and slots
        // 1 and 2 are emptied, so no earlier choice lingers behind. Any other result leaves the
        // slots as they were.
        if (picker.doModal(handle()) == plat::IDOK)
            for (std::size_t i = 0; i < 3; ++i)
                putField(names[i], 65, i < picker.chosen().size() ? picker.chosen()[i] : std::string());
        return;
    }
    case kStRmPick: pickClassification(); return;
    default: EditorDialog::onCommand(id);
    }
}

// Lets the user choose the file plan entry, record type and view for a declared state. It tests
// both the page's switch and the declared button itself, because applyDependencies enables the
// button by the radio pair alone.
void StateDialog::pickClassification()
{
    if (!(isChecked(kStRmOn) == 1 && isChecked(kStRmDeclared) == 1))
        return;
    char typeName[65] = {};
    char path[65] = {};
    putField(typeName, itemText(kStRmType));
    // The dialog works on copies of the ids. A result other than 0 returns before they are taken
    // over, so the ids and the texts on the form keep belonging together.
    LONG component = componentId_, recordType = recordTypeId_, view = viewId_;
    if (vyxclasscfg_RMClassifyDlg(handle(), ter_, lib_, &libCfg_, &component, &recordType, &view, typeName,
                                  sizeof typeName, path, sizeof path) != 0)
        return;
    // The ids live in the members until collectRepository writes them to the record, and the
    // fields show what was picked in the meantime.
    componentId_ = component;
    recordTypeId_ = recordType;
    viewId_ = view;
    setItemText(kStRmPath, fieldText(path));
    setItemText(kStRmType, fieldText(typeName));
    setItemText(kStRmView, std::to_string(view));
}


// Takes the name, description, kind and display name. A refused name ends the method before the
// record's other fields are touched. An empty display name is replaced by the record's name, which
// is why takeName has to come first.
bool StateDialog::collectGeneral()
{
    StateCfg& s = *state();
    if (!takeName(kStName))
        return false;
    putField(s.achDescription, itemText(kStDescription));
    s.dwFlags3800 = (s.dwFlags3800 & ~0x7u) | (selectedData(kStKind, 0) & 0x7u);
    const std::string display = itemText(kStDisplay);
    putField(s.achStateName, display.empty() ? fieldText(s.hdr.achName) : display);
    return true;
}

// Writes the transition word from the same table load uses. When linked versions are not updated,
// the latest-or-released bit keeps its stored value.
void StateDialog::collectTransitions()
{
    DWORD& t = state()->dwFlags3692;
    for (const Bit& b : kTransitionBoxes)
        setBit(t, b.mask, isChecked(b.control) == 1);
    setBit(t, kCaseDirection, control(kStCaseDirection)->selection() == 1);
    if (t & kLinkVersions)
        setBit(t, kLinkVersionsLatest, isChecked(kStLinkVersionsSet) == 1);
}

// Checks that a chosen state name fits its field: it must be shorter than kStateNameField, which
// leaves room for the terminating zero. Storing it cut off would point to another state or to
// none, so the save is refused with the name in the message.
bool StateDialog::otherStateFits(int combo)
{
    const std::string name = selectedText(combo);
    if (name.size() < kStateNameField)
        return true;
    // Forms a failure code from the message number: 40701 is 0x9EFD, which gives 0x80049EFD.
    refuse(plat::hresult(0x80040000u | kMsgStateNameTooLong), name.c_str());
    return false;
}

// Gathers the version settings in a local word and local strings, and writes them to the record
// after the last check. A refusal halfway therefore leaves the record's version word and target
// names as they were.
bool StateDialog::collectVersions()
{
    StateCfg& s = *state();
    DWORD v = s.dwFlags3696;
    setBit(v, version::kSinglePrevious, isChecked(kStSinglePrevious) == 1);
    setBit(v, version::kMovePrevious, isChecked(kStMovePrevious) == 1);
    std::string previous, wip, thisState;
    if (v & version::kMovePrevious) {
        if (!otherStateFits(kStPreviousState))
            return false;
        previous = selectedText(kStPreviousState);
    }
    setBit(v, version::kWip, isChecked(kStWip) == 1);
    if (v & version::kWip) {
        if (!otherStateFits(kStWipState))
            return false;
        // Replaces just the option bits. With the box off they are not touched, so the earlier
        // option is kept, although the target state's name is emptied.
        v = (v & ~version::kWipOptionMask) | ((selectedData(kStWipOption, 0) << version::kWipOptionShift) &
                                              version::kWipOptionMask);
        wip = selectedText(kStWipState);
    }
    // With the group switched off, its bits stay in the word. That is what lets onEvent restore
    // them when the box is ticked again.
    if (v & version::kSinglePrevious) {
        for (const Bit& b : kSingleBoxes)
            setBit(v, b.mask, isChecked(b.control) == 1);
        if (v & version::kMoveThis) {
            thisState = selectedText(kStThisState);
            // Moving this document needs a target, so an empty selection is refused here. The
            // other two targets may stay empty.
            if (thisState.empty()) {
                refuse(kMsgTargetStateMissing);
                return false;
            }
            if (!otherStateFits(kStThisState))
                return false;
        }
    }
    setBit(v, version::kStateCheck, isChecked(kStStateCheck) == 1);
    // The kind is cleared first and written again only when the check is on, so a switched-off
    // check stores kind 0.
    v &= ~version::kStateCheckMask;
    if (v & version::kStateCheck)
        v |= (selectedData(kStStateCheckKind, 0) << version::kStateCheckShift) & version::kStateCheckMask;
    s.dwFlags3696 = v;
    // With their boxes off these strings are empty, which wipes a target stored earlier. The third
    // name below is instead left alone while the group is off, in line with its bits.
    putField(s.achText3700, previous);
    putField(s.achText3733, wip);
    if (v & version::kSinglePrevious)
        putField(s.achText3766, thisState);
    return true;
}

// Reads three combos for each side of the transition, packs the names and rewrites all three
// slots. With none, "A" and none chosen, slot 0 gets "A" and the other two are emptied.
void StateDialog::collectCallbacks()
{
    StateCfg& s = *state();
    const std::string none = areaString(kNoCallback);
    for (auto [combos, names] : {std::pair{kPreCombos, s.aachNames576}, std::pair{kPostCombos, s.aachNames771}}) {
        std::vector<std::string> chosen;
        for (int i = 0; i < 3; ++i)
            chosen.push_back(selectedText(combos[i]));
        const std::vector<std::string> packed = packCallbacks(chosen, none);
        for (std::size_t i = 0; i < 3; ++i)
            putField(names[i], 65, i < packed.size() ? packed[i] : std::string());
    }
}

// Writes the settings of the repository page. Only the branch for the current library type runs,
// and it must use the same bit positions as load.
bool StateDialog::collectRepository()
{
    StateCfg& s = *state();
    DWORD& r = s.dwLibFlags;
    if (libType_ == vyxLibTypeBrixomDS) {
        setBit(r, 1u << 6, isChecked(kStHfOption) == 1);
        setBit(r, 1u, isChecked(kStHfOn) == 1);
        if (r & 1u) {
            // Brings the typed number into 1 to 99 first, then down to what the field can hold. A
            // typed 150 becomes 99, and the message then names 99 as the number that was cut.
            int n = std::clamp(numberOf(kStHfNumber), kSpinLow, kSpinHigh);
            if (n > kHfNumberMax) {
                // Five bits hold the number: the largest that fits is stored.
                vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"),
                                           plat::MB_ICONINFORMATION, kErrorCaption, kMsgNumberCut,
                                           std::to_string(n).c_str(), std::to_string(kHfNumberMax).c_str());
                n = kHfNumberMax;
                setItemText(kStHfNumber, std::to_string(n));
                control(kStHfSpin)->setValue(n);
            }
            // Clears the old field before putting in the new number, since combining the two would
            // mix their bits. With the feature off this is skipped and the earlier number stays.
            r = (r & ~kHfNumberMask) | (static_cast<DWORD>(n) << kHfNumberShift);
        }
    } else if (libType_ == vyxLibTypeVelcorDoc) {
        setBit(r, 1u << 4, isChecked(kStVlOption4) == 1);
        setBit(r, 1u << 0, isChecked(kStVlOn) == 1);
        setBit(r, 1u << 2, isChecked(kStVlRadioSet) == 1);
        setBit(r, 1u << 3, isChecked(kStVlDependent) == 1);
        setBit(r, 1u << 1, isChecked(kStVlOption1) == 1);
        s.lValue504 = numberOf(kStVlCount);
        putField(s.achText508, selectedText(kStVlChoice));
    } else {
        setBit(r, 1u, isChecked(kStRmOn) == 1);
        s.lValue64440 = isChecked(kStRmDeclared) == 1 ? 1 : 0;
        // The classification is stored whole or not at all. A component id of 0 is accepted, but
        // the record type and view must be above 0: ids 0, 12 and 3 are kept, while 4, 0 and 3
        // store zeros and empty texts.
        const bool picked = s.lValue64440 == 1 && recordTypeId_ > 0 && viewId_ > 0 && componentId_ >= 0;
        s.lValue64960 = picked ? componentId_ : 0;
        s.lValue64964 = picked ? recordTypeId_ : 0;
        s.lValue64968 = picked ? viewId_ : 0;
        putField(s.achText64444, picked ? itemText(kStRmPath) : std::string());
        putField(s.achText64701, picked ? itemText(kStRmType) : std::string());
    }
    return true;
}

// Runs the collect methods in turn and stores last. A refusal returns false before store(), so
// nothing is written to the library, though parts collected before it are already in the record in
// memory. A viewed state reports success without collecting or storing.
bool StateDialog::save()
{
    if (mode_ == kModeView)
        return true;
    if (!collectGeneral())
        return false;
    collectTransitions();
    if (!collectVersions())
        return false;
    // Uses the same consecutive ids and bit order as load.
    for (int bit = 0; bit < 3; ++bit)
        setBit(state()->dwFlags968, 1u << bit, isChecked(kStNewDocumentsStart + bit) == 1);
    collectCallbacks();
    if (!collectRepository())
        return false;
    return store();
}

// The template has to exist before the base class is constructed, so a lambda called in the
// initialiser list builds it once and returns a reference to the static. The names chosen so far
// are copied, and the caller's list is not changed.
ConfigPickerDialog::ConfigPickerDialog(ClientLib* lib, LONG objectType, std::string adminArea,
                                       const std::vector<std::string>& chosen)
    : plat::Dialog(
          [] {
              static const plat::DialogTemplate tpl{kConfigPickerDialog, "Configurations",
                                                    {{kPickerList, ControlKind::kListView, "", st::kMultiSelect},
                                                     {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                                     {kPickerApply, ControlKind::kButton, "Apply"},
                                                     {kPickerCancel, ControlKind::kButton, "Cancel"}}};
              return tpl;
          }(),
          areaResources()),
      lib_(lib), objectType_(objectType), adminArea_(std::move(adminArea)), chosen_(chosen)
{
}

// Lists the configurations of the area and selects those already chosen, ignoring case. A chosen
// name that is no longer among them gets no row, so it drops out when the selection is taken.
bool ConfigPickerDialog::onInitDialog()
{
    plat::Control* list = control(kPickerList);
    list->addColumn(areaString(20090), 60);
    for (const std::string& name : configurationNames(lib_, objectType_, adminArea_)) {
        const int row = list->addItem(name);
        for (const std::string& c : chosen_)
            if (equalNoCase(c, name))
                list->setItemSelected(row, true);
    }
    return true;
}

void ConfigPickerDialog::onEvent(const plat::ControlEvent& e)
{
    // Holds the selection at three: when a fourth row is selected, that row is deselected again
    // and the earlier three stay. Testing e.on restricts this to rows being selected, so undoing
    // one does not trigger the check again.
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPickerList && e.on &&
        control(kPickerList)->selectedItems().size() > static_cast<std::size_t>(kMaxPicked))
        control(kPickerList)->setItemSelected(e.item, false);
    plat::Dialog::onEvent(e);
}

// Replaces the chosen names with the selected rows, in the order the list reports them. Starting
// from an empty list makes repeated calls harmless, and the limit is applied here as well, so the
// result fits the three slots.
void ConfigPickerDialog::take()
{
    const plat::Control* list = control(kPickerList);
    chosen_.clear();
    for (int row : list->selectedItems())
        if (chosen_.size() < static_cast<std::size_t>(kMaxPicked))
            chosen_.push_back(list->itemText(row));
}

void ConfigPickerDialog::onCommand(UINT id)
{
    // Apply takes the selection and keeps the dialog open. StateDialog reads chosen() only after
    // the dialog ends with OK.
    if (id == kPickerApply) {
        take();
        return;
    }
    if (id == kPickerCancel) {
        endDialog(plat::IDCANCEL);
        return;
    }
    plat::Dialog::onCommand(id);
}

void ConfigPickerDialog::onOK()
{
    // The selection is read before the dialog ends, while its list control is still there.
    take();
    endDialog(plat::IDOK);
}

} // namespace cfgtw
