// client/commands/securitycmd.cpp — command 39: who may do what with
// documents. For one document the dialog edits its access entries (kept
// ones go with code 1, removed ones with code 2); for several it builds an
// ordered list of security actions; the list travels to the library in the
// command record, in batches.

#include "client/commands/securitycmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/asciitext.h"
#include "platform/windowfit.h"

#include <algorithm>

using namespace clcmd;
using namespace clcmd::security;
using plat::ControlKind;
namespace style = plat::style;

namespace {

// Sends a list of access changes for documents to the library, either straight from a filled
// command record or after the user has built the list in a dialog. The dialog works on two lists:
// initial_, as read from a single document, and working_, which Add, Drop, Up, Down and Reset
// change. These handlers redraw through buildRows, which also refills rows_, the map from a
// visible row to its index in working_ that later handlers rely on. Apply turns displayed names
// back into stored ones through names_, lends working_ to a new command record and calls the same
// function that a non-interactive command reaches directly.
constexpr UINT kSecurityStatusText = 1200;   // and 1201, 1202
// Action codes start at 1, so the texts run from 29710 for code 1 to 29726 for code 17.
constexpr UINT kActionText = 29709;          // + code
constexpr UINT kLevelText = 29740;           // + level
constexpr UINT kVelcorAccessText = 29750;
constexpr UINT kTypeUserText = 1220;
constexpr UINT kTypeGroupText = 1221;
constexpr UINT kTypeListText = 1222;
constexpr std::size_t kClientPrivilegeList = 2213;
constexpr std::size_t kClientItemLists = 2148;
constexpr std::size_t kLibCfgSecurityWord = 504;
constexpr std::size_t kLibItemSecurityFlag = 5812;
// An entry's access text starts right behind its 65-byte name field, hence the same number for the
// offset here and the name's size below.
constexpr std::size_t kAccessText = 65;
constexpr std::size_t kEntryName = 65;
// Above this count a kind's names are not listed until the user filters them or asks for all.
constexpr DWORD kManyNames = 100;
// A security-names search (kind 77, search type 20): the kind of names it
// asks for sits in its parameter area, after the empty name filter.
constexpr LONG kSecurityNamesSearch = 20;
constexpr std::size_t kSecurityNamesSelector = 508 + 68;
constexpr LONG kSelectorAccessLists = 0;
constexpr LONG kSelectorPrivilegeSets = 3;
constexpr DWORD kOneDocumentMode = 0x2;

// The pointer is null for a list without an array, so callers index it only below dwNumInList.
AccessEntry* entriesOf(utlVyxList& list) { return static_cast<AccessEntry*>(list.pArray.get()); }

} // namespace

namespace clcmd::security {

// One word, dwAccess, carries the action code, the kind of name and, for one library type, the
// access level. Each part has its own mask, and a change to one must leave the others alone.
DWORD actionOf(const AccessEntry& e) { return (e.dwAccess >> kActionShift) & kActionMask; }
DWORD typeOf(const AccessEntry& e) { return e.dwAccess & kAccessEntryKindMask; }
// The old code is cleared before the new one is put in; merely or-ing 1 over 2 would give 3. The
// code itself is not masked, so it must fit in kActionMask or it spills into neighbouring bits.
void setAction(AccessEntry& e, DWORD code) { e.dwAccess = (e.dwAccess & ~(kActionMask << kActionShift)) | (code << kActionShift); }

// Both texts are lowered first, so the case of ASCII letters does not matter. An empty filter
// keeps every name, and so does a mode other than 1, 2 or 3.
bool keepsName(DWORD mode, const std::string& name, const std::string& filter)
{
    const std::string n = plat::asciiLowered(name), f = plat::asciiLowered(filter);
    switch (mode) {
    case 1: return n.compare(0, f.size(), f) == 0;
    case 2: return n.find(f) != std::string::npos;
    // The size test must come first: the sizes are unsigned, so a name shorter than the filter
    // would wrap the subtraction to a huge position. With "Sales" and "LES" the compare starts at
    // 5 - 3 = 2 and finds "les".
    case 3: return n.size() >= f.size() && n.compare(n.size() - f.size(), f.size(), f) == 0;
    default: return true;
    }
}

} // namespace clcmd::security

// ---- Command 39 ------------------------------------------------------------------------------------

HRESULT vyxsecuritycmd_cmdDocumentSecurity(DWORD* position, utlVyxList* docIds, DmCmd* cmd, HWND window,
                                           ClientLib* lib)
{
    if (!cmd || !docIds || !lib)
        return E_FAIL;
    // The caller's record is stamped with the command number, whatever it held before.
    cmd->cmdId = 39;
    DWORD processed = 0;
    const HRESULT hr = vyxutilcmd_multidocProcessDocumentCmd(docIds, cmd, window, lib, kSecurityStatusText, 1, nullptr,
                                                             nullptr, &processed);
    // The caller may pass null when the count does not matter. The value is handed over on failure
    // too, and is 0 if the run never set it.
    if (position)
        *position = processed;
    return hr;
}

HRESULT vyxsecuritycmd_cmdSecurity(utlVyxList* /*refresh*/, utlVyxList* docIds, DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!lib || !docIds || !cmd) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' or 'pDocIdList' = NULL.");
        return E_FAIL;
    }
    // Without a user to ask, the record goes out as the caller filled it, and no dialog is made.
    if (!isInteractive(cmd))
        return vyxsecuritycmd_cmdDocumentSecurity(nullptr, docIds, cmd, window, lib);
    SecurityDialog dialog(docIds, cmd, lib);
    // The result tells how the dialog was closed, not how the library answered. Only the OK button
    // gives S_OK; Done ends with IDCANCEL and so comes back as E_FAIL.
    if (dialog.doModal(ownerOr(window)) != plat::IDOK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'DoModal' != IDOK.");
        return E_FAIL;
    }
    return S_OK;
}

// ---- The dialog ------------------------------------------------------------------------------------

namespace clcmd {

const plat::DialogTemplate& securityTemplate()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The two sets of radio buttons each open with style::kGroup, which keeps the choice of
    // names apart from the choice of filter mode.
    static const plat::DialogTemplate tpl{
        kSecurityDialog,
        "Security",
        {
            {kSecurityActionLabel, ControlKind::kStatic, "Action:"},
            {kSecurityActions, ControlKind::kCombo},
            {kSecurityKindLabel, ControlKind::kStatic, "Names:"},
            {kSecurityGroups, ControlKind::kRadio, "Groups", style::kGroup},
            {kSecurityUsers, ControlKind::kRadio, "Users"},
            {kSecurityLists, ControlKind::kRadio, "Access lists"},
            {kSecurityNames, ControlKind::kListView, {}, style::kMultiSelect},
            {kSecurityFilterLabel, ControlKind::kStatic, "Filter:"},
            {kSecurityBegins, ControlKind::kRadio, "Begins with", style::kGroup},
            {kSecurityContains, ControlKind::kRadio, "Contains"},
            {kSecurityEnds, ControlKind::kRadio, "Ends with"},
            {kSecurityFilterText, ControlKind::kEdit},
            {kSecurityFilter, ControlKind::kButton, "Filter"},
            {kSecurityShowAll, ControlKind::kButton, "All"},
            {kSecurityAccessLabel, ControlKind::kStatic, "Access:", style::kNewColumn},
            {kSecurityAccess, ControlKind::kCombo},
            {kSecurityAdd, ControlKind::kButton, "Add"},
            {kSecurityEntries, ControlKind::kListView, {}, style::kMultiSelect},
            {kSecurityRemove, ControlKind::kButton, "Drop"},
            {kSecurityUp, ControlKind::kButton, "Up"},
            {kSecurityDown, ControlKind::kButton, "Down"},
            {kSecurityReset, ControlKind::kButton, "Reset"},
            {kSecurityStatus, ControlKind::kListView},
            {kSecurityOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {kSecurityApply, ControlKind::kButton, "Apply"},
            {kSecurityDone, ControlKind::kButton, "Done"},
        }};
    return tpl;
}

// The three pointers are borrowed: the destructor frees none of them, so they must outlive the
// dialog. The library type is not read here but in onInitDialog, which the other methods depend
// on.
SecurityDialog::SecurityDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib)
    : Dialog(securityTemplate(), resources()), docIds_(docIds), cmd_(cmd), lib_(lib)
{
}

SecurityDialog::~SecurityDialog()
{
    // The dialog owns both entry lists and the name lists of each kind. Command records only
    // borrow the entry lists and must have let go of them by now.
    vyxdmobj_SecurityListFree(&working_);
    vyxdmobj_SecurityListFree(&initial_);
    for (NameKind& k : kinds_) {
        vyxdmobj_NameListFree(&k.all);
        vyxdmobj_NameListFree(&k.filtered);
    }
}

HRESULT SecurityDialog::readDocumentSecurity(utlVyxList* list)
{
    const auto* ids = static_cast<const DocId*>(docIds_->pArray.get());
    // Command 216 fills the given list with the access entries of the first document; further
    // documents in docIds_ are not looked at.
    CommandRecord cmd(libraryType(lib_), 216);
    if (!cmd || !ids)
        return E_FAIL;
    // The record's slot takes the caller's list only for the length of the call. Without the
    // release below, the slot would still own the list when the record is destroyed, and the
    // caller would free it a second time.
    cmd.get()->pSecurity = plat::Slot<utlVyxList>::adopt(list);
    std::memcpy(textAt(cmd.get(), kCmdDocArea), &ids[0], sizeof(DocId));
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&ids[0], cmd.get(), 1, 1, 0, 1, handle(), lib_);
    cmd.get()->pSecurity.release();
    return hr;
}

bool SecurityDialog::onInitDialog()
{
    // The action list, the order buttons and the status list show only for
    // several documents, the names' kinds only for item security: the dialog
    // opens at the size of what shows, and gives back the room of the rest.
    plat::setWindowFitsContents(handle(), true);
    // An empty list of documents counts as a single document here. The flag decides the columns,
    // the visible controls and the mode sent by onApply, so it is set before anything is built.
    multiDocument_ = docIds_->dwNumInList >= 2;
    type_ = libraryType(lib_);
    // Item security needs two things for this library type: bit 0 of the library configuration's
    // word and a nonzero flag in the client library. If the configuration cannot be read,
    // itemSecurity_ is left as it was.
    if (type_ == vyxLibTypeHoldfastMgr) {
        ObjectRecord library(type_, vyxDmObjTypeLibCfg);
        if (library && vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), nullptr, lib_, nullptr) == S_OK &&
            (wordAt(library.get(), kLibCfgSecurityWord) & 0x1))
            itemSecurity_ = wordAt(lib_, kLibItemSecurityFlag) != 0;
    }
    buildAccessList();
    buildActionList();
    // The columns must match what buildRows writes: action, name, type and access for several
    // documents (1210 to 1213), and the last three for one (1211 to 1213).
    control(kSecurityEntries)->addColumn(multiDocument_ ? rscText(1210) : rscText(1211), 80);
    for (UINT id : multiDocument_ ? std::vector<UINT>{1211, 1212, 1213} : std::vector<UINT>{1212, 1213})
        control(kSecurityEntries)->addColumn(rscText(id), 80);
    control(kSecurityNames)->addColumn(rscText(1215), 160);
    control(kSecurityStatus)->addColumn(rscText(1216), 120);
    control(kSecurityStatus)->addColumn(rscText(1217), 160);
    if (type_ == vyxLibTypeHoldfastMgr) {
        // With item security off the radio buttons are hidden but this one stays checked, so
        // checkedKind keeps answering 2 and the dialog offers access lists only.
        setChecked(kSecurityLists, 1);
        for (int id : {kSecurityLists, kSecurityGroups, kSecurityUsers, kSecurityAccessLabel, kSecurityAccess,
                       kSecurityKindLabel})
            showControl(id, itemSecurity_);
    } else {
        showControl(kSecurityLists, false);
        setChecked(kSecurityGroups, 1);
    }
    setChecked(kSecurityBegins, 1);
    showControl(kSecurityReset, !multiDocument_);
    for (int id : {kSecurityStatus, kSecurityActionLabel, kSecurityActions, kSecurityUp, kSecurityDown})
        showControl(id, multiDocument_);
    // This reads the checked radio button and the library type, so it has to follow the code that
    // sets them.
    onBuildList();
    centerOn(owner());
    // Only a single document has its present entries loaded; for several, working_ and initial_
    // start out empty.
    if (!multiDocument_)
        retrieveItemSecurityList();
    return true;
}

void SecurityDialog::buildAccessList()
{
    plat::Control* combo = control(kSecurityAccess);
    if (type_ == vyxLibTypeBrixomDS) {
        // The level is kept as the item's data because onAdd shifts that number into dwAccess; the
        // text is only for show.
        for (DWORD level = 0; level <= 4; ++level)
            combo->addItem(rscText(kLevelText + level), level);
        combo->setSelection(1);
    } else if (type_ == vyxLibTypeHoldfastMgr) {
        // Here the item's text is itself the value: onAdd copies it into the entry's access text.
        for (const std::string& value : valueListOrNames(kClientPrivilegeList, kSelectorPrivilegeSets))
            combo->addItem(value);
    }
    // A combo with items gets its first one chosen; one without items stays at -1, which onAdd
    // checks for.
    if (combo->selection() < 0 && combo->itemCount() > 0)
        combo->setSelection(0);
}

void SecurityDialog::buildActionList()
{
    plat::Control* combo = control(kSecurityActions);
    // The code travels as item data, so the action is found by its number and not by its position:
    // item 0 is code 1.
    const DWORD last = type_ == vyxLibTypeBrixomDS ? 17 : 5;
    for (DWORD code = 1; code <= last; ++code)
        combo->addItem(rscText(kActionText + code), code);
    combo->setSelection(0);
    // Called directly so that the enabled controls agree with the action just chosen.
    onSelchangeActionType();
}

// The values of a value list the client configuration names at the offset.
std::vector<std::string> SecurityDialog::valueList(std::size_t clientOffset)
{
    // Two reads are needed: the client configuration gives the name of a list, then the cache
    // gives the list of that name. A failure at either step, or an empty name, returns an empty
    // vector and no error.
    std::vector<std::string> values;
    ObjectRecord client(type_, vyxDmObjTypeClientCfg);
    if (!client || vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib_, nullptr) != S_OK)
        return values;
    const std::string name = fieldText(client.get(), clientOffset, 65);
    if (name.empty())
        return values;
    ObjectRecord cvl(type_, vyxDmObjTypeCvlListCfg);
    const CacheKeys keys = cacheKeys(lib_);
    if (cvl && vyxcache_clientReadObject(cvl.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                         vyxDmObjTypeCvlListCfg, name.c_str()) == S_OK) {
        const auto* list = reinterpret_cast<const CvlListCfg*>(cvl.get());
        const auto* texts = static_cast<const plat::Slot<char>*>(list->values.pArray.get());
        for (DWORD i = 0; texts && i < list->values.dwNumInList; ++i)
            if (const char* value = texts[i].get(); value && *value)
                values.emplace_back(value);
    }
    return values;
}

// The values of the value list the client configuration names at the
// offset; when it names none, the library's own security names of the kind
// (a library whose client configuration lists no choice, as the starter's,
// still offers its access-control lists and privilege sets).
std::vector<std::string> SecurityDialog::valueListOrNames(std::size_t clientOffset, LONG selector)
{
    ObjectRecord client(type_, vyxDmObjTypeClientCfg);
    // What counts is that the configuration names a list. If it does, that list's values are
    // returned even when there are none, and the library is not searched.
    if (client && vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib_, nullptr) == S_OK &&
        !fieldText(client.get(), clientOffset, 65).empty())
        return valueList(clientOffset);
    std::vector<std::string> names;
    ObjectRecord search(type_, vyxDmObjTypeVyxSearch);
    if (!search)
        return names;
    reinterpret_cast<VyxSearch*>(search.get())->lSearchType = kSecurityNamesSearch;
    setWordAt(search.get(), kSecurityNamesSelector, static_cast<DWORD>(selector));
    utlVyxList found{};
    if (SUCCEEDED(vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(search.get()), handle(), lib_))) {
        const auto* entries = static_cast<const NameEntry*>(found.pArray.get());
        for (DWORD i = 0; entries && i < vyxutil_utlVyxListHeldCount(&found, sizeof(NameEntry)); ++i)
            if (const std::string name = fieldText(&entries[i], 0, sizeof entries[i].achName); !name.empty())
                names.push_back(name);
    }
    // Freed after a failed search as well, in case it left entries behind; the names have been
    // copied by then.
    vyxdmobj_NameListFree(&found);
    return names;
}

DWORD SecurityDialog::selectedAction() const
{
    // The action combo is hidden for one document, so its selection is ignored and each entry
    // added is code 1.
    if (!multiDocument_)
        return 1;
    const plat::Control* combo = control(kSecurityActions);
    return combo->selection() >= 0 ? combo->itemData(combo->selection()) : 1;
}

void SecurityDialog::onSelchangeActionType()
{
    const DWORD code = selectedAction();
    // Codes 1 and 2 act on names, and these together with 8 to 12 need an access value. Code 9,
    // for instance, turns the name controls off and leaves access and Add on; code 5 leaves only
    // Add.
    const bool names = code == 1 || code == 2;
    for (int id : {kSecurityNames, kSecurityGroups, kSecurityUsers, kSecurityLists, kSecurityFilter, kSecurityShowAll,
                   kSecurityBegins, kSecurityContains, kSecurityEnds, kSecurityFilterLabel, kSecurityFilterText})
        enableControl(id, names);
    const bool access = names || (code >= 8 && code <= 12);
    enableControl(kSecurityAccessLabel, access);
    enableControl(kSecurityAccess, access);
    // Add waits for a selected name only when the action needs one, which is why a change of
    // selection in the names list also comes through this method.
    enableControl(kSecurityAdd, !names || !control(kSecurityNames)->selectedItems().empty());
}

int SecurityDialog::checkedKind() const
{
    // This is an index into kinds_ (groups 0, users 1, lists 2), not the type stored in an entry,
    // where users are 1, groups 2 and lists 3. The two must not be mixed.
    return isChecked(kSecurityGroups) ? 0 : isChecked(kSecurityUsers) ? 1 : 2;
}

void SecurityDialog::onBuildList()
{
    NameKind& kind = kinds_[checkedKind()];
    plat::Control* list = control(kSecurityNames);
    list->clearItems();
    if (!kind.read) {
        // Set before the read and not undone, so each kind is fetched at most once per dialog; an
        // empty or failed answer is not asked for again.
        kind.read = true;
        const CacheKeys keys = cacheKeys(lib_);
        if (checkedKind() < 2) {
            vyxcache_clientReadNameList(&kind.all, keys.library, keys.cacheMachine, keys.soapUrl,
                                        checkedKind() == 0 ? vyxDmObjTypeGroupCfg : vyxDmObjTypeUserCfg, nullptr);
        } else if (type_ == vyxLibTypeHoldfastMgr) {
            for (const std::string& value : valueListOrNames(kClientItemLists, kSelectorAccessLists)) {
                // A value list holds plain texts, so the same text serves as stored and displayed
                // name.
                NameEntry entry{};
                vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, value.c_str());
                vyxutil_utlSafeStrcpy(entry.achDisplayName, sizeof entry.achDisplayName, value.c_str());
                vyxdmobj_NameListAdd(&kind.all, &entry);
            }
        }
    }
    // Each kind has two neighbouring header texts: 1230 and 1231 for groups, 1232 and 1233 for
    // users, 1234 and 1235 for lists. The second of a pair is used when the full list is shown.
    const UINT header = 1230 + static_cast<UINT>(checkedKind()) * 2;
    const utlVyxList* shown = nullptr;
    // Mode 0 means no filter has been chosen yet. With 101 names nothing is listed, with 100 all
    // of them are; mode 4, set by onShowAll, lists them whatever their number.
    if (kind.mode == 0 && kind.all.dwNumInList > kManyNames) {
        headerText_ = rscText(header);
    } else if (kind.mode == 0 || kind.mode == 4) {
        headerText_ = rscText(header + 1);
        shown = &kind.all;
    } else {
        headerText_ = rscText(header);
        shown = &kind.filtered;
    }
    const auto* entries = shown ? static_cast<const NameEntry*>(shown->pArray.get()) : nullptr;
    for (DWORD i = 0; entries && i < shown->dwNumInList; ++i) {
        const std::string name = fieldText(&entries[i], offsetof(NameEntry, achName), 257);
        std::string displayed = fieldText(&entries[i], offsetof(NameEntry, achDisplayName), 257);
        if (displayed.empty())
            displayed = name;
        list->addItem(displayed);
        // The map is not cleared on a change of kind, because working_ can hold names picked from
        // a kind no longer shown, and onApply still has to translate them.
        names_[displayed] = name;
    }
    // Each kind remembers its own filter, so the controls are set back to it when the user
    // returns. Modes 0, 1 and 4 all show as "Begins with".
    setItemText(kSecurityFilterText, kind.text);
    setChecked(kSecurityBegins, kind.mode != 2 && kind.mode != 3);
    setChecked(kSecurityContains, kind.mode == 2);
    setChecked(kSecurityEnds, kind.mode == 3);
    onSelchangeActionType();
    updateButtons();
}

void SecurityDialog::onFilter()
{
    const std::string text = itemText(kSecurityFilterText);
    // An empty filter leaves the present view as it is; showing all the names is left to
    // onShowAll.
    if (text.empty())
        return;
    NameKind& kind = kinds_[checkedKind()];
    kind.mode = isChecked(kSecurityBegins) ? 1 : isChecked(kSecurityContains) ? 2 : isChecked(kSecurityEnds) ? 3 : 0;
    kind.text = text.substr(0, 256);
    vyxdmobj_NameListFree(&kind.filtered);
    // Filtering starts from the full list each time, so a second filter replaces the first and
    // does not narrow it. It compares the displayed text, which is what the user sees.
    const auto* entries = static_cast<const NameEntry*>(kind.all.pArray.get());
    for (DWORD i = 0; entries && i < kind.all.dwNumInList; ++i) {
        std::string shown = fieldText(&entries[i], offsetof(NameEntry, achDisplayName), 257);
        if (shown.empty())
            shown = fieldText(&entries[i], offsetof(NameEntry, achName), 257);
        if (keepsName(kind.mode, shown, kind.text))
            vyxdmobj_NameListAdd(&kind.filtered, &entries[i]);
    }
    onBuildList();
}

void SecurityDialog::onShowAll()
{
    NameKind& kind = kinds_[checkedKind()];
    // Mode 4 is kept apart from mode 0 so that the limit of 100 names no longer applies to this
    // kind.
    kind.mode = 4;
    kind.text.clear();
    onBuildList();
}

void SecurityDialog::retrieveItemSecurityList()
{
    // Emptied first so that the entries read do not join older ones; onReset then makes the
    // working copy from it.
    vyxdmobj_SecurityListFree(&initial_);
    readDocumentSecurity(&initial_);
    onReset();
}

void SecurityDialog::buildRows()
{
    plat::Control* list = control(kSecurityEntries);
    list->clearItems();
    rows_.clear();
    for (DWORD i = 0; i < working_.dwNumInList; ++i) {
        const AccessEntry& e = entriesOf(working_)[i];
        const DWORD code = actionOf(e);
        // For one document a removed entry disappears from view but stays in working_ for the
        // library. Row and index then differ: with three entries, the second removed, rows_ is {0,
        // 2} and row 1 stands for entry 2.
        if (!multiDocument_ && code == 2)
            continue;
        const std::string name = fieldText(&e, 0, kEntryName);
        const bool named = code == 1 || code == 2;
        const DWORD type = typeOf(e);
        const std::string typeText = !named ? std::string()
                                     : rscText(type == 1 ? kTypeUserText : type == 3 ? kTypeListText : kTypeGroupText);
        std::string access;
        if (type_ == vyxLibTypeBrixomDS) {
            const DWORD level = (e.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift;
            // A level above 4 has no text of its own, so the access column stays blank.
            if (level <= 4)
                access = rscText(kLevelText + level);
        } else if (type_ == vyxLibTypeVelcorDoc) {
            access = rscText(kVelcorAccessText);
        } else if (type != 3) {
            access = fieldText(&e, kAccessText, 65);
        }
        int row = 0;
        if (multiDocument_) {
            row = list->addItem(rscText(kActionText + code));
            list->setItemText(row, 1, named ? name : std::string());
            list->setItemText(row, 2, typeText);
            list->setItemText(row, 3, access);
        } else {
            row = list->addItem(name);
            list->setItemText(row, 1, typeText);
            list->setItemText(row, 2, access);
        }
        // Pushed once for each row added, in the same order, so that rows_[row] is valid for each
        // visible row.
        rows_.push_back(i);
    }
    updateButtons();
}

void SecurityDialog::updateButtons()
{
    const plat::Control* list = control(kSecurityEntries);
    const std::vector<int> selected = list->selectedItems();
    const int rows = list->itemCount();
    // Only the first selected row counts, as onMove moves that one alone.
    enableControl(kSecurityUp, multiDocument_ && rows >= 2 && !selected.empty() && selected[0] != 0);
    enableControl(kSecurityDown, multiDocument_ && rows >= 2 && !selected.empty() && selected[0] != rows - 1);
    // Where access lists are offered, Drop must leave at least one row, so it is off when all the
    // rows are selected. It is also off when the first selected row is an access list; that one is
    // replaced through Add.
    if (type_ == vyxLibTypeHoldfastMgr && control(kSecurityLists)->isVisible())
        enableControl(kSecurityRemove, rows >= 2 && !selected.empty() && static_cast<int>(selected.size()) < rows &&
                                           typeOf(entriesOf(working_)[rows_[selected[0]]]) != 3);
}

void SecurityDialog::onAdd()
{
    AccessEntry entry{};
    const DWORD code = selectedAction();
    setAction(entry, code);
    // These are the type numbers stored in an entry, in a different order from checkedKind.
    const DWORD type = isChecked(kSecurityUsers) ? 1 : isChecked(kSecurityGroups) ? 2 : 3;
    if (type_ == vyxLibTypeHoldfastMgr) {
        // For this library type an access list excludes all other entries: adding a list clears
        // working_, and adding a user or group clears only the lists. The loop runs backwards
        // because a deletion shifts the entries behind it.
        for (DWORD i = working_.dwNumInList; i-- > 0;)
            if (type == 3 || typeOf(entriesOf(working_)[i]) == 3)
                vyxdmobj_SecurityListDeleteObject(&working_, i);
    }
    plat::Control* names = control(kSecurityNames);
    if (type == 3) {
        // A single row is taken here even though the control allows several, since only one access
        // list can apply.
        const int row = names->selection();
        if (row >= 0) {
            setFieldText(&entry, 0, kEntryName, names->itemText(row));
            entry.dwAccess = (entry.dwAccess & ~kAccessEntryKindMask) | 3;
            vyxdmobj_SecurityListAddObject(&working_, &entry);
        }
        buildRows();
        return;
    }
    const plat::Control* access = control(kSecurityAccess);
    // Without an access value nothing is added, but the rows are redrawn because the loop above
    // may already have deleted entries.
    if (access->selection() < 0) {
        buildRows();
        return;
    }
    // The level goes in with the same shift and mask that buildRows uses to read it back; the mask
    // keeps it off the action and type bits.
    if (type_ == vyxLibTypeBrixomDS)
        entry.dwAccess |= (access->itemData(access->selection()) << kAccessEntryLevelShift) & kAccessEntryLevelMask;
    if (type_ == vyxLibTypeHoldfastMgr && (code == 1 || code == 2))
        setFieldText(&entry, kAccessText, 65, access->itemText(access->selection()));
    if (code == 1 || code == 2) {
        entry.dwAccess = (entry.dwAccess & ~kAccessEntryKindMask) | type;
        // Each selected name gets its own copy of the entry, with the same action, type and
        // access.
        for (int row : names->selectedItems()) {
            AccessEntry one = entry;
            setFieldText(&one, 0, kEntryName, names->itemText(row));
            bool replaced = false;
            for (DWORD i = 0; i < working_.dwNumInList && !replaced; ++i) {
                AccessEntry& existing = entriesOf(working_)[i];
                const DWORD c = actionOf(existing);
                // An entry of the same type and name, ignoring case, is overwritten where it
                // stands. That avoids duplicates, keeps the order of the list and brings back an
                // entry marked as removed, since its code 2 gives way to the new code.
                if ((c == 1 || c == 2) && typeOf(existing) == type &&
                    equalsIgnoringCase(fieldText(&existing, 0, kEntryName), fieldText(&one, 0, kEntryName))) {
                    existing = one;
                    replaced = true;
                }
            }
            if (!replaced)
                vyxdmobj_SecurityListAddObject(&working_, &one);
        }
    } else {
        bool replaced = false;
        // Actions without names appear at most once per code: adding the same one again replaces
        // it in place, with the access chosen now.
        for (DWORD i = 0; i < working_.dwNumInList && !replaced; ++i)
            if (actionOf(entriesOf(working_)[i]) == code) {
                entriesOf(working_)[i] = entry;
                replaced = true;
            }
        if (!replaced)
            vyxdmobj_SecurityListAddObject(&working_, &entry);
    }
    buildRows();
}

void SecurityDialog::onDelete()
{
    std::vector<DWORD> chosen;
    for (int row : control(kSecurityEntries)->selectedItems())
        chosen.push_back(rows_[row]);
    // Sorting through reverse iterators puts the highest index first. Of entries 1 and 3, the 3
    // goes first and 1 still points at the right entry; the other way round, 3 would have moved to
    // 2.
    std::sort(chosen.rbegin(), chosen.rend());
    for (DWORD index : chosen) {
        AccessEntry& e = entriesOf(working_)[index];
        bool initial = false;
        for (DWORD i = 0; i < initial_.dwNumInList && !initial; ++i) {
            const AccessEntry& o = entriesOf(initial_)[i];
            // Type and name identify an entry, since a user and a group may share a name. For
            // several documents initial_ is empty, so dropped entries simply leave the list.
            initial = typeOf(o) == typeOf(e) && equalsIgnoringCase(fieldText(&o, 0, kEntryName), fieldText(&e, 0, kEntryName));
        }
        if (initial)
            setAction(e, 2);   // kept in the list so that the library removes it
        else
            vyxdmobj_SecurityListDeleteObject(&working_, index);
    }
    buildRows();
}

void SecurityDialog::onReset()
{
    vyxdmobj_SecurityListFree(&working_);
    for (DWORD i = 0; i < initial_.dwNumInList; ++i) {
        AccessEntry entry = entriesOf(initial_)[i];
        // Code 1 is set on the copy, which undoes any removal mark; initial_ is not touched, so
        // Reset can be used again.
        setAction(entry, 1);
        vyxdmobj_SecurityListAddObject(&working_, &entry);
    }
    buildRows();
}

void SecurityDialog::onMove(int step)
{
    const std::vector<int> selected = control(kSecurityEntries)->selectedItems();
    if (selected.empty())
        return;
    const int row = selected[0];
    const int other = row + step;
    if (other < 0 || other >= static_cast<int>(rows_.size()))
        return;
    // The swap goes through rows_ because neighbouring rows need not be neighbours in working_.
    std::swap(entriesOf(working_)[rows_[row]], entriesOf(working_)[rows_[other]]);
    buildRows();
    // The rows have just been rebuilt, so the moved one is selected again for the next step. The
    // buttons are updated after that, as their state depends on the selection.
    control(kSecurityEntries)->setItemSelected(other, true);
    updateButtons();
}

void SecurityDialog::onApply()
{
    // An empty list sends nothing and leaves the status list as it was.
    if (working_.dwNumInList == 0)
        return;
    for (DWORD i = 0; i < working_.dwNumInList; ++i) {
        AccessEntry& e = entriesOf(working_)[i];
        // Entries added by hand hold the displayed name, while the library needs the stored one. A
        // name that is not in the map stays unchanged.
        const auto found = names_.find(fieldText(&e, 0, kEntryName));
        if (found != names_.end())
            setFieldText(&e, 0, kEntryName, found->second);
    }
    CommandRecord cmd(type_, 39);
    if (!cmd)
        return;
    // The caller's settings are copied first, because the copy covers the whole record and would
    // wipe out the command number, list and mode set below.
    std::memcpy(cmd.get(), cmd_, sizeof(DmCmd));
    cmd.get()->cmdId = 39;
    cmd.get()->pSecurity = plat::Slot<utlVyxList>::adopt(&working_);
    setWordAt(cmd.get(), kCmdData1, multiDocument_ ? 0 : kOneDocumentMode);
    sentOption = wordAt(cmd.get(), kCmdData1);
    // The last list sent is kept as a copy of its own, since working_ may change afterwards; the
    // one before it is freed first.
    vyxdmobj_SecurityListFree(&sentList);
    vyxdmobj_SecurityListCopy(&sentList, &working_);
    vyxsecuritycmd_cmdDocumentSecurity(nullptr, docIds_, cmd.get(), handle(), lib_);
    // Takes working_ back before the record ends; the dialog goes on using the list and frees it
    // in its destructor.
    cmd.get()->pSecurity.release();
    plat::Control* status = control(kSecurityStatus);
    const auto* ids = static_cast<const DocId*>(docIds_->pArray.get());
    // The outcome is shown per document, from the status found for its DocId. The rows are added
    // below those of an earlier Apply, which are not cleared.
    for (DWORD i = 0; ids && i < docIds_->dwNumInList; ++i) {
        char text[513] = {};
        vyxutilcmd_cmdGetReturnStatusStringForDocId(text, sizeof text, &ids[i]);
        const int row = status->addItem(
            fieldText(&ids[i], ids[i].lLibType == vyxLibTypeBrixomDS ? 472 : 468, 65));
        status->setItemText(row, 1, text);
    }
}

void SecurityDialog::onCommand(UINT id)
{
    switch (id) {
    // OK closes the dialog with IDOK whatever onApply did, even when there was nothing to send.
    case kSecurityOk: onApply(); endDialog(plat::IDOK); return;
    case kSecurityApply: onApply(); return;
    case kSecurityDone:
    case plat::IDCANCEL: endDialog(plat::IDCANCEL); return;
    case kSecurityAdd: onAdd(); return;
    case kSecurityRemove: onDelete(); return;
    case kSecurityReset: onReset(); return;
    case kSecurityUp: onMove(-1); return;
    case kSecurityDown: onMove(1); return;
    case kSecurityFilter: onFilter(); return;
    case kSecurityShowAll: onShowAll(); return;
    // A change of kind reads and lists the names at once. The filter's radio buttons have no case
    // here, because their state is read only when Filter is pressed.
    case kSecurityGroups:
    case kSecurityUsers:
    case kSecurityLists: onBuildList(); return;
    default: Dialog::onCommand(id);
    }
}

void SecurityDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.kind == plat::ControlEvent::kSelectionChanged) {
        if (event.controlId == kSecurityNames)
            onSelchangeActionType();
        if (event.controlId == kSecurityEntries)
            updateButtons();
        if (event.controlId == kSecurityActions)
            onSelchangeActionType();
    }
    // Events handled above are passed on to the base class as well.
    Dialog::onEvent(event);
}

std::vector<std::pair<std::string, DWORD>> SecurityDialog::workingEntries() const
{
    std::vector<std::pair<std::string, DWORD>> out;
    const auto* entries = static_cast<const AccessEntry*>(working_.pArray.get());
    // The entries come in list order and include those marked with code 2, which buildRows hides
    // for a single document.
    for (DWORD i = 0; entries && i < working_.dwNumInList; ++i)
        out.emplace_back(fieldText(&entries[i], 0, kEntryName), actionOf(entries[i]));
    return out;
}

} // namespace clcmd
