// designer/areas/application/classdlg.cpp — the document class editor.

#include "designer/areas/application/classdlg.h"

#include "designer/areas/application/rmclassify.h"

#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/clfrexports.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// These are text numbers for areaString. The same figures also serve as control ids in this
// dialog: showPage asks isChecked(20561) and enableOptions asks isChecked(20560). Whether a number
// means a text or a control depends on the call it is passed to.
constexpr UINT kNoneEntry = 20560;
constexpr UINT kNoPlugin = 20563;
constexpr UINT kListedShownMark = 20561;
constexpr UINT kListedRevisionMark = 20562;
// Range for the numbered icons. The spin control, the typed number when it loses the focus and the
// value written by collectGeneral are all held to it, so a typed 500 becomes 127 and a 0 becomes
// 1.
constexpr int kIconLow = 1, kIconHigh = 127;
constexpr std::size_t kSchemeTextLimit = 350;
constexpr DWORD kPluginKind = 14;

const plat::DialogTemplate& classTemplate()
{
    // The template is built on the first call and then shared by every dialog of this kind, so
    // callers get a reference to one constant object and nothing in it may depend on a record or a
    // mode.
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kClassDialog, "Document Class");
        add(kClTabs, ControlKind::kTab);
        add(kClNameLabel, ControlKind::kStatic, "Name:");
        add(kClName, ControlKind::kEdit);
        add(kClKindLabel, ControlKind::kStatic, "Class kind:");
        add(kClKind, ControlKind::kCombo);
        add(kClDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kClDescription, ControlKind::kEdit);
        add(kClIconLabel, ControlKind::kStatic, "Icon number:");
        add(kClIcon, ControlKind::kEdit, "", st::kNumber);
        add(kClIconSpin, ControlKind::kSpin);
        add(kClIconNumbered, ControlKind::kRadio, "Numbered icon", st::kGroup);
        add(kClIconFromFile, ControlKind::kRadio, "Icon from a file");
        add(kClIconFile, ControlKind::kEdit);
        add(kClIconBrowse, ControlKind::kButton, "Browse...");
        // The texts are matched to the check boxes by position: the box with id kClFirstOption + n
        // gets entry n. The id range must not grow past 18 boxes without a text being added here,
        // or the loop below reads beyond the array.
        static const char* const optionTexts[18] = {
            "Lifecycle map", "Lifecycle on check-in", "Lifecycle on add", "Ask the first state", "Keep the state",
            "Route on add", "Route on check-in", "Route on copy", "Notify the author", "Version lifecycle",
            "Lock on entry", "Check the transition", "Show the map", "Ask the comment", "Keep history",
            "Copy the state", "Restrict the map", "Hide the state"};
        for (int id = kClFirstOption; id <= kClLastOption; ++id)
            add(id, ControlKind::kCheckBox, optionTexts[id - kClFirstOption]);
        add(kClListedOn, ControlKind::kCheckBox, "Show the listed properties");
        add(kClListed, ControlKind::kListView, "", st::kMultiSelect);
        add(kClListedPropertyLabel, ControlKind::kStatic, "Property:");
        add(kClListedProperty, ControlKind::kCombo);
        add(kClListedShown, ControlKind::kCheckBox, "Shown");
        add(kClListedRevision, ControlKind::kCheckBox, "Revision property");
        add(kClListedAdd, ControlKind::kButton, "Add");
        add(kClListedRemove, ControlKind::kButton, "Remove");
        add(kClPluginLabel, ControlKind::kStatic, "Class plug-in:");
        add(kClPlugin, ControlKind::kCombo);
        add(kClExtraPluginLabel, ControlKind::kStatic, "Further plug-ins:");
        add(kClExtraPlugin1, ControlKind::kCombo);
        add(kClExtraPlugin2, ControlKind::kCombo);
        add(kClExtraPlugin3, ControlKind::kCombo);
        add(kClNumberingOn, ControlKind::kCheckBox, "Number new documents");
        add(kClNumberPropertyLabel, ControlKind::kStatic, "Property:");
        add(kClNumberProperty, ControlKind::kCombo);
        add(kClNumberSchemeLabel, ControlKind::kStatic, "Numbering:");
        add(kClNumberScheme, ControlKind::kCombo);
        add(kClMajorLabel, ControlKind::kStatic, "Major version:");
        add(kClMajorKind, ControlKind::kCombo);
        add(kClMajorFixed, ControlKind::kCheckBox, "Fixed width");
        add(kClMajorCharsLabel, ControlKind::kStatic, "Characters:");
        add(kClMajorChars, ControlKind::kCombo);
        add(kClMajorSampleLabel, ControlKind::kStatic, "First label:");
        add(kClMajorSample, ControlKind::kEdit);
        add(kClMajorPluginLabel, ControlKind::kStatic, "Plug-in:");
        add(kClMajorPlugin, ControlKind::kCombo);
        add(kClMinorLabel, ControlKind::kStatic, "Minor version:");
        add(kClMinorKind, ControlKind::kCombo);
        add(kClMinorFixed, ControlKind::kCheckBox, "Fixed width");
        add(kClMinorCharsLabel, ControlKind::kStatic, "Characters:");
        add(kClMinorChars, ControlKind::kCombo);
        add(kClMinorSampleLabel, ControlKind::kStatic, "First label:");
        add(kClMinorSample, ControlKind::kEdit);
        add(kClSeparatorLabel, ControlKind::kStatic, "Separator:");
        add(kClSeparator, ControlKind::kEdit);
        add(kClMinorPluginLabel, ControlKind::kStatic, "Plug-in:");
        add(kClMinorPlugin, ControlKind::kCombo);
        add(kClSchemeText, ControlKind::kStatic, "", st::kMultiline);
        add(kClLocationOn, ControlKind::kCheckBox, "Store in a fixed location");
        add(kClLocationPathLabel, ControlKind::kStatic, "Folder:");
        add(kClLocationPath, ControlKind::kEdit, "", st::kReadOnly);
        add(kClLocationBrowse, ControlKind::kButton, "Browse...");
        add(kClLocationStoreLabel, ControlKind::kStatic, "Store:");
        add(kClLocationStore, ControlKind::kEdit, "", st::kReadOnly);
        add(kClLocationNameLabel, ControlKind::kStatic, "Location:");
        add(kClLocationName, ControlKind::kCombo, "", st::kEditableCombo);
        add(kClSourceLabel, ControlKind::kStatic, "Replicated from:");
        add(kClSource, ControlKind::kEdit, "", st::kReadOnly);
        add(kClTimeLabel, ControlKind::kStatic, "Replicated on:");
        add(kClTime, ControlKind::kEdit, "", st::kReadOnly);
        add(kClDeclare, ControlKind::kCheckBox, "Declare documents as records");
        add(kClClassifyAuto, ControlKind::kRadio, "Classify automatically", st::kGroup);
        add(kClClassifySelected, ControlKind::kRadio, "Classify from a list");
        add(kClClassifyByProperty, ControlKind::kRadio, "Classify by properties");
        add(kClClassifyProperty1, ControlKind::kCombo);
        add(kClClassifyProperty2, ControlKind::kCombo);
        add(kClClassifyList, ControlKind::kButton, "Classification...");
        add(kClRenditionOn, ControlKind::kCheckBox, "Declare a rendition");
        add(kClRenditionLabel, ControlKind::kStatic, "Rendition:");
        add(kClRendition, ControlKind::kCombo);
        add(kClRecordChoice, ControlKind::kCombo);
        add(kClRecordOptions, ControlKind::kListView, "", st::kCheckBoxes);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kClCancel, ControlKind::kButton, "Cancel");
        add(kClApply, ControlKind::kButton, "Apply");
        return add.done();
    }();
    return tpl;
}

// The explanation of a pair of scheme kinds.
UINT schemeTextId(DWORD major, DWORD minor)
{
    static constexpr UINT table[5][4] = {{20521, 20592, 20593, 20524},
                                         {20522, 20594, 20523, 20527},
                                         {20525, 20526, 20595, 20529},
                                         {20528, 20596, 20597, 20529},
                                         {20530, 20598, 20599, 20531}};
    const DWORD row = std::min<DWORD>(major, 4);
    const DWORD column = minor == 4 ? 3 : std::min<DWORD>(minor, 2);
    return table[row][column];
}

// Together with pageLast this gives the closed range of control ids that belong to a page.
// showPage hides 20550 to 20705 and then shows this range, so a control added to a page needs an
// id inside it or it stays hidden. A page without a case of its own gets the range of the records
// page, 20690 to 20705.
int pageFirst(UINT page)
{
    switch (page) {
    case kPageGeneral: return 20550;
    case kPageOptions: return 20560;
    case kPageListed: return 20580;
    case kPagePlugins: return 20600;
    case kPageNumbering: return 20610;
    case kPageVersions: return 20620;
    case kPageLocation: return 20670;
    case kPageReplica: return 20680;
    default: return 20690;
    }
}

// Must be kept in step with pageFirst. The ranges do not overlap: the listed properties end at
// 20599 and the plug-ins start at 20600. An overlap would make a control turn up on two pages.
int pageLast(UINT page)
{
    switch (page) {
    case kPageGeneral: return 20558;
    case kPageOptions: return 20578;
    case kPageListed: return 20599;
    case kPagePlugins: return 20609;
    case kPageNumbering: return 20615;
    case kPageVersions: return 20661;
    case kPageLocation: return 20678;
    case kPageReplica: return 20684;
    default: return 20705;
    }
}

// Refills the combo from scratch. The optional leading entry decides how a selection maps back to
// the names: without it, index i is names[i]; with it, index 0 is the leading entry and names[i]
// sits at i + 1. The methods that turn a selection into a property rely on which of the two forms
// their combo was filled with.
void fillNames(plat::Control* combo, const std::string& first, DWORD firstData, const std::vector<std::string>& names)
{
    combo->clearItems();
    if (!first.empty())
        combo->addItem(first, firstData);
    for (const std::string& n : names)
        combo->addItem(n);
}

// Whether the item type holds an attribute of that name: documents of its
// classes are then declared as records unless the user says otherwise.
bool itemTypeHasAttribute(ClientLib* lib, const std::string& itemType, const std::string& attribute)
{
    // An empty name on either side ends the search before anything is allocated, so the early
    // return has nothing to free.
    if (itemType.empty() || attribute.empty())
        return false;
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib->session.hdr.libType, vyxDmObjTypeHFItemTypeCfg, nullptr)))
        return false;
    putField(object->hdr.achName, itemType);
    bool found = false;
    // A failed read leaves found at false, so the caller cannot tell it from an item type without
    // the attribute. Both ways lead to the single free below, which has to come after the last use
    // of the property list.
    if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0))) {
        const auto* type = reinterpret_cast<const HFItemTypeCfg*>(object);
        const DWORD count = vyxutil_utlVyxListHeldCount(&type->properties, sizeof(DocPropDef));
        for (DWORD i = 0; i < count && !found; ++i) {
            const auto* p =
                static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&type->properties, i, sizeof(DocPropDef)));
            // Names are compared without regard to case, and an item that comes back as null
            // counts as no match.
            found = p && equalNoCase(fieldText(p->hdr.achName), attribute);
        }
    }
    vyxdmobj_ObjectAllocFree(&object);
    return found;
}

} // namespace

// Builds the first label of a scheme by padding with zeros up to the wanted width. Kind 2 ends in
// a letter and any other kind in a digit: kind 2 with 4 characters gives "000A", kind 1 with 3
// gives "001". The clamp to 1 through 12 keeps characters - 1 from going negative and turning into
// a huge length.
std::string versionSample(DWORD kind, int characters)
{
    characters = std::clamp(characters, 1, 12);
    return std::string(static_cast<std::size_t>(characters - 1), '0') + (kind == 2 ? "A" : "1");
}

// Decides which tabs exist and in what order. Kind 0 gets the full set, kind 1 keeps the listed
// properties but loses the other class pages, and kind 2 loses those as well. The replica,
// location and records pages depend on the record and the library, not on the kind. Kind 1, not
// replicated, in a vyxLibTypeVelcorDoc library gives kPageListed and then kPageLocation. The
// result can be empty, which showPage copes with.
std::vector<UINT> classPages(DWORD kind, bool replicated, LONG libType, bool recordsManagement)
{
    std::vector<UINT> pages;
    if (kind == 0)
        pages.insert(pages.end(), {kPageGeneral, kPageOptions});
    if (kind != 2)
        pages.push_back(kPageListed);
    if (kind == 0)
        pages.insert(pages.end(), {kPagePlugins, kPageNumbering, kPageVersions});
    if (replicated)
        pages.push_back(kPageReplica);
    if (libType == vyxLibTypeVelcorDoc)
        pages.push_back(kPageLocation);
    if (libType == vyxLibTypeHoldfastMgr && recordsManagement)
        pages.push_back(kPageRecords);
    return pages;
}

// The base class receives the ids of the Apply and Cancel buttons. The records client loaded here
// is kept in ter_ and handed on when the classification list is opened.
ClassDialog::ClassDialog(ClientLib* lib, ClassCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(classTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kClApply,
                   kClCancel)
{
    ter_ = loadRecordsClient();
}

// Falls back to 0 when nothing is selected, so the class then counts as the kind with the full set
// of pages.
DWORD ClassDialog::chosenKind() const { return selectedData(kClKind, 0); }

// Fills the combos first, then reads the library configuration and the record, and finally lets
// fillPages select the record's values. That order matters because fillPages selects by text and
// by data, which can only find entries that are already in the lists.
bool ClassDialog::onInitDialog()
{
    // The library stays activated over all the reads below. The result is handed back to
    // releaseLibrary, which runs before the readOk test so that the failing path releases it too.
    const bool activated = activateLibrary();
    libType_ = lib_->session.hdr.libType;
    const UINT title = mode_ == kModeCopy ? 20501 : mode_ == kModeEdit ? 20502 : mode_ == kModeView ? 20503 : 20500;
    setTitle(areaString(title));
    enableControl(kClName, mode_ != kModeEdit);
    plat::Control* spin = control(kClIconSpin);
    spin->setRange(kIconLow, kIconHigh);
    spin->setValue(1);
    setItemText(kClIcon, "1");
    setChecked(kClIconNumbered, 1);

    // Property names and the lists of the combos.
    properties_ = propertyNames();
    plat::Control* listed = control(kClListed);
    for (UINT column : {20555u, 20553u, 20554u})
        listed->addColumn(areaString(column), 80);
    std::vector<std::string> displayNames;
    // One entry per property in the same order as properties_, with the plain name standing in
    // where no display name is set. The combos filled from this list are later read by index into
    // properties_, so neither list may be sorted or filtered on its own.
    for (const NameEntry& e : properties_)
        displayNames.push_back(fieldText(e.achDisplayName[0] ? e.achDisplayName : e.achName));
    // This combo has no leading entry, so its index is the index into properties_. The numbering
    // combo below starts with a "none" entry, and its indexes are one higher.
    fillNames(control(kClListedProperty), "", 0, displayNames);
    fillNames(control(kClNumberProperty), areaString(kNoneEntry), static_cast<DWORD>(-1), displayNames);
    // Taken from the record before its stored data is retrieved further down, so the numbering,
    // plug-in and rendition lists depend on what achName2 holds when the dialog opens.
    const std::string area = fieldText(cls()->hdr.achName2);
    fillNames(control(kClNumberScheme), areaString(kNoneEntry), static_cast<DWORD>(-1),
              configurationNames(lib_, vyxDmObjTypeDocNumberCfg, area));
    for (int combo : {kClMajorChars, kClMinorChars})
        for (DWORD n = 2; n <= 9; ++n)
            control(combo)->addItem(areaString(20540 + n - 2), n);
    for (DWORD k = 0; k <= 4; ++k)
        control(kClMajorKind)->addItem(areaString(20548 + k), k);
    const std::vector<std::string> plugins = callbackPluginNames(lib_, area, false);
    for (int combo : {kClPlugin, kClExtraPlugin1, kClExtraPlugin2, kClExtraPlugin3, kClMajorPlugin, kClMinorPlugin})
        fillNames(control(combo), areaString(kNoPlugin), 0, plugins);
    fillNames(control(kClClassifyProperty1), areaString(kNoneEntry), static_cast<DWORD>(-1), displayNames);
    fillNames(control(kClClassifyProperty2), areaString(kNoneEntry), static_cast<DWORD>(-1), displayNames);
    fillNames(control(kClRendition), "", 0, configurationNames(lib_, vyxDmObjTypeRenditionCfg, area));
    control(kClRecordChoice)->addItem(areaString(20572), 1);
    control(kClRecordChoice)->addItem(areaString(20573), 0);
    plat::Control* options = control(kClRecordOptions);
    options->addColumn(areaString(20574), 440);
    // Row i of this list stands for alValues[i]. fillPages and collectRecords use the row number
    // as the index, so the order of the rows is part of the stored format.
    for (UINT id = 20575; id <= 20585; ++id)
        options->addItem(areaString(id));
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kClName)->handle(), libType_);
    control(kClDescription)->setTextLimit(kDescriptionLimit);

    // The records-management flag of the library configuration.
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&libCfg_), libType_, vyxDmObjTypeLibCfg, nullptr);
    // If the configuration cannot be read, recordsManagement_ is left as it was and the remaining
    // setup goes on; only a failed read of the record itself closes the dialog.
    if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(&libCfg_), lib_, handle(), 0)))
        recordsManagement_ = libCfg_.properties.achRecordIndicator[0] != 0;

    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    // The item type name comes out of the record and the attribute name out of the library
    // configuration, so this lookup can only run after both have been read.
    if (readOk && recordsManagement_ && libType_ == vyxLibTypeHoldfastMgr)
        itemTypeDeclares_ = itemTypeHasAttribute(lib_, fieldText(cls()->lib.achHoldfast),
                                                 fieldText(libCfg_.properties.achRecordIndicator));
    releaseLibrary(activated);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    // Has to be set before fillPages, because buildTabs at its end passes it to classPages.
    replicated_ = mode_ != kModeNew && (cls()->hdr.dwFlags & kDmObjFlagStored) != 0;
    fillPages();
    return true;
}

// Copies the record into the controls. Some steps depend on earlier ones: the major kind is
// selected before the minor list is rebuilt, the minor kind after that, and the tabs come last
// because they depend on the chosen kind and the state of the check boxes.
void ClassDialog::fillPages()
{
    ClassCfg& c = *cls();
    plat::Control* kinds = control(kClKind);
    kinds->clearItems();
    kinds->addItem(areaString(20516), 0);
    kinds->addItem(areaString(20518), 1);
    const bool defaultClass = equalNoCase(fieldText(c.hdr.achName), areaString(kDefaultClassName));
    // Kind 2 is offered just for the class that bears the default class name, so the name has to
    // be in the record before this test.
    if (defaultClass)
        kinds->addItem(areaString(20517), 2);
    if (mode_ != kModeNew) {
        setItemText(kClName, fieldText(c.hdr.achName));
        setItemText(kClDescription, fieldText(c.achDescription));
    }
    // A stored kind that is not in the list, such as 2 on a class with another name, is shown as
    // kind 0.
    if (selectByData(kClKind, c.dwMode & kClassKindMask) < 0)
        selectByData(kClKind, 0);
    int icon = static_cast<int>((c.dwMode & kClassIconMask) >> kClassIconShift);
    if (icon == 0)
        icon = 1;
    control(kClIconSpin)->setValue(icon);
    setItemText(kClIcon, std::to_string(icon));
    const bool fromFile = (c.dwMode & kClassIconFromFile) != 0;
    setChecked(kClIconNumbered, fromFile ? 0 : 1);
    setChecked(kClIconFromFile, fromFile ? 1 : 0);
    setItemText(kClIconFile, fieldText(c.achText8529));
    // Bit n of dwLifeCycle belongs to kOptionBoxes[n]. A zero entry marks a bit that has no box;
    // it is passed over here and keeps its stored value in collectOptions.
    for (int bit = 0; bit < 18; ++bit)
        if (kOptionBoxes[bit])
            setChecked(kOptionBoxes[bit], (c.dwLifeCycle >> bit) & 1u);
    setChecked(kClListedOn, c.dwOptions & 1u);
    fillListed();
    selectByText(kClPlugin, c.achName2432[0] ? fieldText(c.achName2432) : areaString(kNoPlugin));
    const int extras[3] = {kClExtraPlugin1, kClExtraPlugin2, kClExtraPlugin3};
    for (int i = 0; i < 3; ++i)
        selectByText(extras[i], c.aachNames2497[i][0] ? fieldText(c.aachNames2497[i]) : areaString(kNoPlugin));
    setChecked(kClNumberingOn, (c.dwMode & kClassNumberingOn) ? 1 : 0);
    selectByText(kClNumberScheme, c.achText2692[0] ? fieldText(c.achText2692) : areaString(kNoneEntry));
    {
        int at = 0;
        // Index 0 of the combo is the "none" entry, hence the + 1: a match at properties_[2]
        // selects entry 3. If the stored name is not among the properties, 0 stays and "none" is
        // shown.
        for (std::size_t i = 0; i < properties_.size(); ++i)
            if (equalNoCase(fieldText(properties_[i].achName), fieldText(c.achText2757)))
                at = static_cast<int>(i) + 1;
        control(kClNumberProperty)->setSelection(at);
    }
    selectByData(kClMajorKind, c.dwMajorRevision & kSchemeKindMask);
    // The minor list depends on the major kind, so it is rebuilt between the two selections.
    // Selecting the minor kind first would miss kind 4, which is offered only beside a major kind
    // other than 0.
    refillMinorKinds();
    selectByData(kClMinorKind, c.dwMinorRevision & kSchemeKindMask);
    // The combos offer 2 to 9 characters. A stored width outside that, for example 0 in an empty
    // record, shows as 2.
    for (auto [combo, word] : {std::pair{kClMajorChars, c.dwMajorRevision}, std::pair{kClMinorChars, c.dwMinorRevision}}) {
        const DWORD chars = (word & kSchemeCharsMask) >> kSchemeCharsShift;
        if (selectByData(combo, chars) < 0)
            selectByData(combo, 2);
    }
    setChecked(kClMajorFixed, (c.dwMajorRevision & kSchemeFixed) ? 1 : 0);
    setChecked(kClMinorFixed, (c.dwMinorRevision & kSchemeFixed) ? 1 : 0);
    setItemText(kClMajorSample, fieldText(c.achText744));
    setItemText(kClMinorSample, fieldText(c.achText1073));
    setItemText(kClSeparator, fieldText(c.achText1330));
    selectByText(kClMajorPlugin, c.achText1008[0] ? fieldText(c.achText1008) : areaString(kNoPlugin));
    selectByText(kClMinorPlugin, c.achText1344[0] ? fieldText(c.achText1344) : areaString(kNoPlugin));
    // A new record has no first labels or separator worth showing, so they are made from the
    // selected kinds and widths and replace the texts set above.
    if (mode_ == kModeNew)
        updateSamples(false);
    if (libType_ == vyxLibTypeVelcorDoc) {
        setChecked(kClLocationOn, c.lib.velcor.dwFlags & 1u);
        setItemText(kClLocationPath, fieldText(c.lib.velcor.achText1904));
        setItemText(kClLocationStore, fieldText(c.lib.velcor.folder.achRepositoryId));
        // Refilling looks up the names in the record's repository and drops a text the list does
        // not hold. The stored name is set afterwards, so it shows even when the library does not
        // list it.
        refillLocationNames();
        setItemText(kClLocationName, fieldText(c.lib.velcor.achText2165));
    }
    setItemText(kClSource, fieldText(c.cfg.achReplicatedFrom));
    // Starts out empty, so a record without a replication time shows a blank field.
    char when[128] = {};
    if (c.cfg.lReplicatedTime)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, c.cfg.lReplicatedTime);
    setItemText(kClTime, when);
    setChecked(kClDeclare, c.lValue2824 == 1 || itemTypeDeclares_ ? 1 : 0);
    setChecked(kClClassifyAuto, c.lMapMode == 0 ? 1 : 0);
    setChecked(kClClassifySelected, c.lMapMode == 1 ? 1 : 0);
    setChecked(kClClassifyByProperty, c.lMapMode == 2 ? 1 : 0);
    setChecked(kClRenditionOn, c.lValue2828 == 1 ? 1 : 0);
    selectByText(kClRendition, fieldText(c.achText2832));
    selectByData(kClRecordChoice, c.lValue2944 == 1 ? 1 : 0);
    for (int i = 0; i < kClassValueCount; ++i)
        control(kClRecordOptions)->setItemChecked(i, c.alValues[i] == 1);
    buildTabs();
}

// Rebuilds the list from the record's fixed array. Empty slots get no row, so a row number counts
// the filled slots and is not an array index; removeListedProperties counts in the same way. The
// Add button is enabled again only while a slot is free and the dialog is not in view mode.
void ClassDialog::fillListed()
{
    plat::Control* list = control(kClListed);
    list->clearItems();
    int used = 0;
    for (const ClassKeyProperty& p : cls()->aKeyProperties) {
        if (!p.achName[0])
            continue;
        std::string shown = fieldText(p.achName);
        for (const NameEntry& e : properties_)
            if (equalNoCase(fieldText(e.achName), shown) && e.achDisplayName[0])
                shown = fieldText(e.achDisplayName);
        const int row = list->addItem(shown);
        list->setItemText(row, 1, (p.dwFlags & kListedShown) ? areaString(kListedShownMark) : "");
        list->setItemText(row, 2, (p.dwFlags & kListedRevision) ? areaString(kListedRevisionMark) : "");
        ++used;
    }
    enableControl(kClListedAdd, used < kClassKeyPropertyCount && mode_ != kModeView);
}

// Works on the record's array directly and then redraws the list from it, so the list control
// never holds anything that the record lacks.
void ClassDialog::addListedProperty()
{
    const plat::Control* combo = control(kClListedProperty);
    const int at = combo->selection();
    if (at < 0 || at >= static_cast<int>(properties_.size()))
        return;
    const std::string name = fieldText(properties_[static_cast<std::size_t>(at)].achName);
    DWORD flags = 0;
    if (isChecked(kClListedShown))
        flags |= kListedShown;
    if (isChecked(kClListedRevision))
        flags |= kListedRevision;
    ClassKeyProperty* entries = cls()->aKeyProperties;
    // At most one listed property carries the revision mark, so the mark is taken from the whole
    // array before the chosen property gets it. If A has it and B is added with the box ticked, A
    // loses it and B ends up with it.
    if (flags & kListedRevision)
        for (int i = 0; i < kClassKeyPropertyCount; ++i)
            entries[i].dwFlags &= ~kListedRevision;
    // Looks for the property by name first and takes the first empty slot only when it is not
    // listed yet. Adding a listed property again therefore changes its flags in place and makes no
    // duplicate.
    ClassKeyProperty* slot = nullptr;
    for (int i = 0; i < kClassKeyPropertyCount && !slot; ++i)
        if (entries[i].achName[0] && equalNoCase(fieldText(entries[i].achName), name))
            slot = &entries[i];
    for (int i = 0; i < kClassKeyPropertyCount && !slot; ++i)
        if (!entries[i].achName[0])
            slot = &entries[i];
    if (!slot)
        return;
    slot->dwFlags = flags;
    putField(slot->achName, name);
    fillListed();
}

// Copies the entries that stay into a zeroed array and writes that back whole, which closes gaps
// and clears the freed slots at the end.
void ClassDialog::removeListedProperties()
{
    const std::vector<int> rows = control(kClListed)->selectedItems();
    ClassKeyProperty kept[kClassKeyPropertyCount] = {};
    int row = 0, out = 0;
    for (const ClassKeyProperty& p : cls()->aKeyProperties) {
        if (!p.achName[0])
            continue;
        // The counter has to advance for each filled slot, kept or not, to stay in step with the
        // list rows. With slots A, empty, C the rows are 0 and 1; selecting row 1 drops C and
        // leaves A in slot 0.
        if (std::find(rows.begin(), rows.end(), row++) == rows.end())
            kept[out++] = p;
    }
    std::memcpy(cls()->aKeyProperties, kept, sizeof kept);
    fillListed();
}

// Each tab carries its page number as item data, which showPage reads back, so tab positions can
// shift with the kind without harm. A rebuild always returns to the first tab.
void ClassDialog::buildTabs()
{
    plat::Control* tabs = control(kClTabs);
    tabs->clearItems();
    for (UINT page : classPages(chosenKind(), replicated_, libType_, recordsManagement_))
        tabs->addItem(areaString(page), page);
    tabs->setSelection(0);
    showPage();
}

// Hides the whole range of page controls, shows those of the current page, and then corrects
// visibility and enabling by the state of the check boxes. It can be run at any time to refresh
// the page, which is what the click handling in onEvent does.
void ClassDialog::showPage()
{
    showRange(20550, 20705, false);
    const UINT page = static_cast<UINT>(selectedData(kClTabs, 0));
    // Zero means that there is no tab to show, and the page area stays blank.
    if (page) {
        showRange(pageFirst(page), pageLast(page), true);
        // Showing the range has just made the controls of every scheme kind visible, so
        // layoutScheme must run afterwards to hide those that do not fit the chosen kinds.
        if (page == kPageVersions) {
            layoutScheme(true);
            layoutScheme(false);
            updateSchemeText();
        }
        if (page == kPageOptions)
            enableOptions();
        if (page == kPagePlugins)
            for (int id : {kClExtraPlugin1, kClExtraPlugin2, kClExtraPlugin3})
                enableControl(id, isChecked(20561) == 1);
        if (page == kPageNumbering)
            for (int id = 20610; id <= 20613; ++id)
                enableControl(id, isChecked(kClNumberingOn) == 1);
        // Without declaring, the controls are disabled while the radio buttons still decide what
        // is visible. Automatic hides 20695 to 20698, the list button and 20700 to 20705; the list
        // choice shows the button and 20700 to 20705; by properties shows 20695 to 20698 and 20700
        // to 20705.
        if (page == kPageRecords) {
            const bool declare = isChecked(kClDeclare) == 1;
            for (int id : {20692, 20693, 20694, 20695, 20696, 20697, 20698, 20699, 20700, 20702, 20705})
                enableControl(id, declare);
            const bool selected = isChecked(kClClassifySelected) == 1, byProperty = isChecked(kClClassifyByProperty) == 1;
            showRange(20695, 20698, byProperty);
            showControl(kClClassifyList, selected);
            showRange(20700, 20705, selected || byProperty);
        }
    }
    // Stays last, because the steps above enable controls by their check boxes and would otherwise
    // open them for editing in view mode.
    if (mode_ == kModeView)
        disableRange(20502, 20705, {kClCancel});
}

// Either of the two boxes is enough to open the dependent options 20567 to 20576. Disabling them
// does not clear their ticks, so collectOptions still stores what they show.
void ClassDialog::enableOptions()
{
    const bool on = isChecked(20560) == 1 || isChecked(20561) == 1;
    for (int id = 20567; id <= 20576; ++id)
        enableControl(id, on);
}

// Rebuilds the minor kinds to suit the major one. Kinds 0 to 2 are offered throughout, kind 4 only
// when the major kind is not 0, and kind 3 not at all. The previous choice is kept where it still
// exists: with minor 4 selected, a change of the major kind to 0 removes that entry and the choice
// falls back to 0.
void ClassDialog::refillMinorKinds()
{
    const DWORD keep = selectedData(kClMinorKind, 0);
    plat::Control* minor = control(kClMinorKind);
    minor->clearItems();
    for (DWORD k = 0; k <= 2; ++k)
        minor->addItem(areaString(20548 + k), k);
    if (selectedData(kClMajorKind, 0) != 0)
        minor->addItem(areaString(20552), 4);
    if (selectByData(kClMinorKind, keep) < 0)
        selectByData(kClMinorKind, 0);
}

// Shows the controls that suit the kind of one half of the scheme. Kinds 1 to 3 have a width, a
// first label and the fixed-width box; kind 4 has the plug-in and the fixed-width box; kind 0 has
// none of these. The separator follows the minor kind alone, so it is handled only in the minor
// pass.
void ClassDialog::layoutScheme(bool major)
{
    const DWORD kind = selectedData(major ? kClMajorKind : kClMinorKind, 0);
    const int fixed = major ? kClMajorFixed : kClMinorFixed;
    const int charsLabel = major ? kClMajorCharsLabel : kClMinorCharsLabel, chars = major ? kClMajorChars : kClMinorChars;
    const int sampleLabel = major ? kClMajorSampleLabel : kClMinorSampleLabel;
    const int sample = major ? kClMajorSample : kClMinorSample;
    const int pluginLabel = major ? kClMajorPluginLabel : kClMinorPluginLabel;
    const int plugin = major ? kClMajorPlugin : kClMinorPlugin;
    const bool numbered = kind >= 1 && kind <= 3;
    for (int id : {charsLabel, chars, sampleLabel, sample})
        showControl(id, numbered);
    showControl(fixed, numbered || kind == 4);
    for (int id : {pluginLabel, plugin})
        showControl(id, kind == 4);
    if (!major)
        for (int id : {kClSeparatorLabel, kClSeparator})
            showControl(id, kind != 0);
}

void ClassDialog::updateSamples(bool fromStored)
{
    const ClassCfg& c = *cls();
    struct Scheme { int kind, chars, sample; DWORD stored; };
    for (const Scheme s : {Scheme{kClMajorKind, kClMajorChars, kClMajorSample, c.dwMajorRevision},
                           Scheme{kClMinorKind, kClMinorChars, kClMinorSample, c.dwMinorRevision}}) {
        const DWORD kind = selectedData(s.kind, 0);
        const DWORD chars = selectedData(s.chars, 2);
        // Outside new mode, a label is replaced only when the kind or width on screen differs from
        // the record, so opening and browsing a class does not overwrite a label the user wrote.
        // With 1 and 3 stored, choosing kind 2 gives "00A".
        const bool changed = kind != (s.stored & kSchemeKindMask) ||
                             chars != ((s.stored & kSchemeCharsMask) >> kSchemeCharsShift);
        if (!fromStored && (changed || mode_ == kModeNew)) {
            setItemText(s.sample, kind == 0 ? std::string() : versionSample(kind, static_cast<int>(chars)));
            // The separator is reset along with the minor label, whatever it held before.
            if (s.kind == kClMinorKind)
                setItemText(kClSeparator, " - ");
        }
    }
}

void ClassDialog::updateSchemeText()
{
    // The larger size lets a long text load whole before it is shortened. Carriage returns and
    // line feeds each turn into one space, so a CR LF pair gives two, and the cut to
    // kSchemeTextLimit comes after that.
    std::string text = areaString(schemeTextId(selectedData(kClMajorKind, 0), selectedData(kClMinorKind, 0)), 4096);
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    setItemText(kClSchemeText, text.substr(0, kSchemeTextLimit));
}

void ClassDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        if (e.controlId == kClTabs) {
            showPage();
        } else if (e.controlId == kClKind) {
            buildTabs();
        } else if (e.controlId == kClMajorKind) {
            // The minor list has to be rebuilt first, as it may drop the selected minor kind; the
            // labels, the layout and the explanation below all read that selection.
            refillMinorKinds();
            updateSamples(false);
            layoutScheme(true);
            layoutScheme(false);
            updateSchemeText();
        } else if (e.controlId == kClMinorKind || e.controlId == kClMajorChars || e.controlId == kClMinorChars) {
            updateSamples(false);
            layoutScheme(false);
            updateSchemeText();
        } else if (e.controlId == kClListed) {
            const plat::Control* list = control(kClListed);
            const std::vector<int> rows = list->selectedItems();
            // Brings the clicked property into the combo, so that Add then changes the flags of
            // that entry. The row text and the combo entries both use display names, which is what
            // makes the match work.
            if (!rows.empty())
                selectByText(kClListedProperty, list->itemText(rows.front()));
        }
    } else if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kClIconSpin) {
        setItemText(kClIcon, std::to_string(std::clamp(e.item, kIconLow, kIconHigh)));
    } else if (e.kind == plat::ControlEvent::kFocusLost && e.controlId == kClIcon) {
        // Typed numbers are corrected when the field loses the focus, not on each key, so a number
        // may be incomplete while it is being typed. The spin control is then set to the same
        // value.
        const int icon = std::clamp(numberOf(kClIcon), kIconLow, kIconHigh);
        setItemText(kClIcon, std::to_string(icon));
        control(kClIconSpin)->setValue(icon);
    } else if (e.kind == plat::ControlEvent::kClicked) {
        if (e.controlId == 20560 || e.controlId == 20561 || e.controlId == kClNumberingOn || e.controlId == kClDeclare ||
            e.controlId == kClClassifyAuto || e.controlId == kClClassifySelected || e.controlId == kClClassifyByProperty)
            showPage();
        if (e.controlId == kClIconNumbered || e.controlId == kClIconFromFile) {
            const bool file = isChecked(kClIconFromFile) == 1;
            enableControl(kClIconFile, file && mode_ != kModeView);
            enableControl(kClIconBrowse, file && mode_ != kModeView);
        }
    }
    // The base class sees every event, including those handled above.
    plat::Dialog::onEvent(e);
}

void ClassDialog::onCommand(UINT id)
{
    switch (id) {
    case kClListedAdd: addListedProperty(); return;
    case kClListedRemove: removeListedProperties(); return;
    case kClClassifyList:
        // The list edits the map inside the record itself, so in view mode it is not opened at
        // all.
        if (mode_ != kModeView)
            runClassificationList(handle(), ter_, lib_, &libCfg_, cls()->map.aMap);
        return;
    case kClLocationBrowse: chooseLocation(); return;
    case kClIconBrowse: {
        char file[261] = {};
        putField(file, itemText(kClIconFile));
        // The field changes only when a file was chosen; a cancelled or failed selection leaves
        // the old name in place.
        if (SUCCEEDED(vyxcfgutil_iconFileSelect(file, handle())))
            setItemText(kClIconFile, file);
        return;
    }
    default: EditorDialog::onCommand(id);
    }
}


// Runs first in save and can stop it. In a vyxLibTypeHoldfastMgr library a class without an item
// type is refused, and so is a name that takeName does not accept; either way the later steps and
// store are not reached.
bool ClassDialog::collectGeneral()
{
    ClassCfg& c = *cls();
    if (libType_ == vyxLibTypeHoldfastMgr && !c.lib.achHoldfast[0]) {
        refuse(kMsgItemTypeMissing);
        return false;
    }
    if (!takeName(kClName))
        return false;
    putField(c.achDescription, itemText(kClDescription));
    const int icon = std::clamp(numberOf(kClIcon), kIconLow, kIconHigh);
    // Clears just the fields this method writes, so that the other bits of dwMode pass through
    // unchanged.
    DWORD word = c.dwMode & ~(kClassKindMask | kClassIconMask | kClassIconFromFile);
    word |= chosenKind() & kClassKindMask;
    word |= static_cast<DWORD>(icon) << kClassIconShift;
    putField(c.achText8529, itemText(kClIconFile));
    // The file name is stored first and then tested, so the flag is set only if a name is really
    // in the record. With the radio button on and an empty field, the class keeps its numbered
    // icon.
    if (isChecked(kClIconFromFile) == 1 && c.achText8529[0])
        word |= kClassIconFromFile;
    c.dwMode = word;
    return true;
}

void ClassDialog::collectOptions()
{
    ClassCfg& c = *cls();
    for (int bit = 0; bit < 18; ++bit) {
        if (!kOptionBoxes[bit])
            continue;
        const DWORD mask = 1u << bit;
        // Changes one bit at a time, so bits without a check box keep the value that was read.
        c.dwLifeCycle = isChecked(kOptionBoxes[bit]) == 1 ? (c.dwLifeCycle | mask) : (c.dwLifeCycle & ~mask);
    }
    c.dwOptions = isChecked(kClListedOn) == 1 ? (c.dwOptions | 1u) : (c.dwOptions & ~1u);
    // The text of the "no plug-in" entry is only for display; the record holds an empty name in
    // its place, which fillPages turns back into that entry.
    auto plugin = [&](int combo) {
        const std::string text = selectedText(combo);
        return equalNoCase(text, areaString(kNoPlugin)) ? std::string() : text;
    };
    putField(c.achName2432, plugin(kClPlugin));
    // Closes gaps between the further plug-ins: none, X, none is stored as X followed by two empty
    // names, so the combos may look different when the class is opened again.
    std::vector<std::string> extra;
    for (int combo : {kClExtraPlugin1, kClExtraPlugin2, kClExtraPlugin3})
        if (const std::string name = plugin(combo); !name.empty())
            extra.push_back(name);
    for (std::size_t i = 0; i < 3; ++i)
        putField(c.aachNames2497[i], i < extra.size() ? extra[i] : std::string());
}

void ClassDialog::collectVersions()
{
    ClassCfg& c = *cls();
    // Builds a revision word from the old one, replacing the kind, width and fixed-width fields
    // and leaving the other bits alone. Kind 2, 4 characters and a ticked box give 2 in the kind
    // field, 4 in the width field and the fixed bit set. The masks keep an oversized value from
    // spilling into a neighbouring field.
    auto word = [&](DWORD old, int kind, int chars, int fixed) {
        DWORD w = old & ~(kSchemeKindMask | kSchemeCharsMask | kSchemeFixed);
        w |= selectedData(kind, 0) & kSchemeKindMask;
        w |= (selectedData(chars, 2) << kSchemeCharsShift) & kSchemeCharsMask;
        if (isChecked(fixed) == 1)
            w |= kSchemeFixed;
        return w;
    };
    c.dwMajorRevision = word(c.dwMajorRevision, kClMajorKind, kClMajorChars, kClMajorFixed);
    c.dwMinorRevision = word(c.dwMinorRevision, kClMinorKind, kClMinorChars, kClMinorFixed);
    putField(c.achText744, itemText(kClMajorSample));
    putField(c.achText1073, itemText(kClMinorSample));
    putField(c.achText1330, itemText(kClSeparator));
    auto plugin = [&](int combo) {
        const std::string text = selectedText(combo);
        return equalNoCase(text, areaString(kNoPlugin)) ? std::string() : text;
    };
    putField(c.achText1008, plugin(kClMajorPlugin));
    putField(c.achText1344, plugin(kClMinorPlugin));
}

void ClassDialog::collectNumbering()
{
    ClassCfg& c = *cls();
    const bool on = isChecked(kClNumberingOn) == 1;
    c.dwMode = on ? (c.dwMode | kClassNumberingOn) : (c.dwMode & ~kClassNumberingOn);
    const int property = control(kClNumberProperty)->selection();
    // Undoes the shift of the leading entry: selection 3 stores properties_[2]. Selection 0, or -1
    // for none, stores an empty name.
    putField(c.achText2757, property >= 1 && property <= static_cast<int>(properties_.size())
                                ? fieldText(properties_[static_cast<std::size_t>(property - 1)].achName)
                                : std::string());
    const std::string scheme = selectedText(kClNumberScheme);
    // The numbering is stored only while the box is ticked, whereas the property above is stored
    // either way.
    putField(c.achText2692, on && !equalNoCase(scheme, areaString(kNoneEntry)) ? scheme : std::string());
}

bool ClassDialog::collectRecords()
{
    // The same condition under which classPages offers the records page. Where the page is not
    // offered, the record's values are left untouched and saving goes on.
    if (!(libType_ == vyxLibTypeHoldfastMgr && recordsManagement_))
        return true;
    ClassCfg& c = *cls();
    // Switching the declaration off resets three values to 0 and returns at once, so the rendition
    // check below cannot block a class that declares nothing.
    if (isChecked(kClDeclare) != 1) {
        c.lValue2824 = 0;
        c.lMapMode = 0;
        c.lValue2828 = 0;
        return true;
    }
    c.lValue2824 = 1;
    c.lMapMode = isChecked(kClClassifyByProperty) == 1 ? 2 : isChecked(kClClassifySelected) == 1 ? 1 : 0;
    if (c.lMapMode == 2) {
        std::memset(&c.map, 0, sizeof c.map);
        auto property = [&](int combo) {
            const int at = control(combo)->selection();
            return at >= 1 && at <= static_cast<int>(properties_.size())
                       ? fieldText(properties_[static_cast<std::size_t>(at - 1)].achName) : std::string();
        };
        putField(c.map.texts.achText1, property(kClClassifyProperty1));
        putField(c.map.texts.achText2, property(kClClassifyProperty2));
    }
    c.lValue2828 = isChecked(kClRenditionOn) == 1 ? 1 : 0;
    const std::string rendition = selectedText(kClRendition);
    // A ticked rendition box needs a rendition. The refusal returns before store is called, so
    // nothing is written to the library.
    if (c.lValue2828 == 1 && rendition.empty()) {
        refuse(kMsgRenditionMissing);
        return false;
    }
    putField(c.achText2832, rendition);
    c.lValue2944 = static_cast<LONG>(selectedData(kClRecordChoice, 0));
    for (int i = 0; i < kClassValueCount; ++i)
        c.alValues[i] = control(kClRecordOptions)->itemChecked(i) ? 1 : 0;
    return true;
}

void ClassDialog::refillLocationNames()
{
    // The text has to be read before the list is cleared and filled anew for the current
    // repository. It is put back only if the new list holds it, so a name that belonged to the
    // previous repository does not linger.
    const std::string typed = itemText(kClLocationName);
    plat::Control* combo = control(kClLocationName);
    combo->clearItems();
    constexpr LONG kLocationNames = 13;
    for (const std::string& name :
         libraryNames(lib_, kLocationNames, 0, fieldText(cls()->lib.velcor.folder.achRepositoryId), handle()))
        combo->addItem(name);
    setItemText(kClLocationName, combo->findItemText(typed) >= 0 ? typed : std::string());
}

// Takes over the last node of the chosen path as the folder and keeps the full path as text.
// Cancelling leaves the record and the fields as they were. The location names are refilled at the
// end, because they are looked up with the repository id of the new folder.
void ClassDialog::chooseLocation()
{
    auto path = std::make_unique<FolderLink>();
    constexpr LONG kSelectBinder = 219;
    if (!chooseFolderPath(*path, kSelectBinder))
        return;
    const LONG count = std::min<LONG>(path->lNodeCount, kFolderLinkMaxNodes);
    ClassCfg& c = *cls();
    c.lib.velcor.folder = path->aNodes[count - 1];
    std::string text;
    // Nodes without a name are left out and produce no arrow: names A, empty, C give "A-->C".
    for (LONG i = 0; i < count; ++i) {
        const std::string name = fieldText(path->aNodes[i].achName);
        if (name.empty())
            continue;
        text += (text.empty() ? "" : "-->") + name;
    }
    putField(c.lib.velcor.achText1904, text);
    // Shown from the record and not from the local text, so that the field matches what will be
    // stored.
    setItemText(kClLocationPath, fieldText(c.lib.velcor.achText1904));
    setItemText(kClLocationStore, fieldText(c.lib.velcor.folder.achRepositoryId));
    refillLocationNames();
}

void ClassDialog::collectLocation()
{
    if (libType_ != vyxLibTypeVelcorDoc)
        return;
    ClassCfg& c = *cls();
    c.lib.velcor.dwFlags = isChecked(kClLocationOn) == 1 ? (c.lib.velcor.dwFlags | 1u) : (c.lib.velcor.dwFlags & ~1u);
    std::string name = itemText(kClLocationName);
    // A new class with no location name takes its own class name; in the other modes an empty
    // field is stored as empty.
    if (mode_ == kModeNew && name.empty())
        name = fieldText(c.hdr.achName);
    putField(c.lib.velcor.achText2165, name);
}

// Moves the controls into the record step by step and stores it only if both checking steps agree.
// View mode reports success without touching the record. A refusal in collectRecords comes after
// the other steps have written to the record in memory, so those values stay there although
// nothing has been stored.
bool ClassDialog::save()
{
    if (mode_ == kModeView)
        return true;
    if (!collectGeneral())
        return false;
    collectOptions();
    collectVersions();
    collectNumbering();
    collectLocation();
    if (!collectRecords())
        return false;
    return store();
}

} // namespace cfgtw
