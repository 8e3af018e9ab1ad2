// client/commands/prefscmd.cpp — the user preferences dialog: six pages over
// the preferences record of the user and library, read from the local copy
// and written to both copies at Apply.

#include "client/commands/prefscmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"

#include <algorithm>
#include <cstring>

using namespace clcmd;
using plat::ControlKind;
namespace style = plat::style;

namespace {

constexpr UINT kFirstTabText = 6500;
constexpr int kTabCount = 6;
constexpr int kPageRanges[kTabCount][2] = {{6550, 6570}, {6580, 6600}, {6620, 6640},
                                           {6650, 6670}, {6680, 6700}, {6720, 6740}};
constexpr int kFirstPageControl = 6550;
constexpr int kLastPageControl = 6780;
constexpr UINT kPrinterColumnText = 6530;
constexpr UINT kPrinterPickTitle = 6531;
constexpr UINT kNoClassText = 6550;
constexpr UINT kReadingText = 6600;
constexpr UINT kWritingText = 6601;
constexpr UINT kFolderTitle = 8100;
constexpr std::size_t kPrefsClientCfgSize = 21452;
constexpr std::size_t kClientViewSettings = 1360;
constexpr std::size_t kClientCopySettings = 1620;
constexpr std::size_t kClientCheckoutSettings = 1880;
constexpr std::size_t kClientMaxFavouriteDocs = 6028;
constexpr std::size_t kClientMaxFavouriteSearches = 6032;
constexpr DWORD kUserMaySetFolder = 2;
constexpr std::size_t kClassLifecycleWord = 2428;
constexpr std::size_t kStateAddWord = 968;
constexpr LONG kFavouriteDocsSelection = 681;
constexpr LONG kFavouriteSearchesSelection = 625;
constexpr const char* kSavedSearchFilter = ".Vxl";
constexpr LONG kMostPrinters = 100;
constexpr int kVkTab = 0x09;

// A folder group: its first control, the record's folder, the ask bit and the
// client configuration's settings block.
struct FolderGroup {
    int first;
    std::size_t folder;
    DWORD askBit;
    std::size_t settings;
};
constexpr FolderGroup kFolderGroups[] = {
    {kPrefsCheckoutGroup, offsetof(ClientPrefsCfg, achCheckOutFolder), kPrefsPathDialogOnCheckOut,
     kClientCheckoutSettings},
    {kPrefsViewGroup, offsetof(ClientPrefsCfg, achViewFolder), kPrefsPathDialogOnView, kClientViewSettings},
    {kPrefsCopyGroup, offsetof(ClientPrefsCfg, achCopyFolder), kPrefsPathDialogOnCopy, kClientCopySettings},
};

const plat::DialogTemplate& prefsTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        std::vector<plat::ControlTemplate> c = {
            {kPrefsTabs, ControlKind::kTab},
            {kPrefsFavouriteDocs, ControlKind::kListView, {}, style::kMultiSelect},
            {kPrefsFavouriteDocsDelete, ControlKind::kButton, "Delete"},
            {kPrefsFavouriteDocsAdd, ControlKind::kButton, "Add..."},
            {kPrefsFavouriteSearches, ControlKind::kListView, {}, style::kMultiSelect},
            {kPrefsFavouriteSearchesDelete, ControlKind::kButton, "Delete"},
            {kPrefsFavouriteSearchesAdd, ControlKind::kButton, "Add..."},
            {kPrefsPrinters, ControlKind::kListView},
            {kPrefsPrintersDelete, ControlKind::kButton, "Delete"},
            {kPrefsPrintersAdd, ControlKind::kButton, "Add..."},
            {kPrefsPrintersDefault, ControlKind::kButton, "Default"},
            {6626, ControlKind::kStatic, "Default printer:"},
            {kPrefsDefaultPrinter, ControlKind::kEdit, {}, style::kReadOnly},
            {kPrefsRecentDocs, ControlKind::kListView, {}, style::kMultiSelect},
            {kPrefsRecentDocsDelete, ControlKind::kButton, "Delete"},
            {kPrefsMailDialog, ControlKind::kCheckBox, "Show the mail dialog"},
            {6683, ControlKind::kStatic, "Mail program:"},
            {kPrefsMailClient, ControlKind::kCombo},
            {kPrefsMailPointer, ControlKind::kRadio, "Send pointer files", style::kGroup},
            {kPrefsMailCopies, ControlKind::kRadio, "Send copies"},
            {6722, ControlKind::kStatic, "Add class:"},
            {kPrefsAddClass, ControlKind::kCombo},
        };
        for (const auto& [first, label] : {std::pair{kPrefsCheckoutGroup, "Check-out folder:"},
                                           std::pair{kPrefsViewGroup, "View folder:"},
                                           std::pair{kPrefsCopyGroup, "Copy folder:"}}) {
            c.push_back({first, ControlKind::kStatic, label});
            c.push_back({first + 1, ControlKind::kEdit});
            c.push_back({first + 2, ControlKind::kButton, "Browse..."});
            c.push_back({first + 3, ControlKind::kCheckBox, "Ask"});
        }
        c.push_back({kPrefsApply, ControlKind::kButton, "Apply"});
        c.push_back({plat::IDCANCEL, ControlKind::kButton, "Close"});
        return plat::DialogTemplate{kPrefsDialog, "User preferences", std::move(c), kPrefsDialog};
    }();
    return tpl;
}

const DocId* idsOf(const utlVyxList& list)
{
    return static_cast<const DocId*>(list.pArray.get());
}

// The id text documents are compared by (library type 2 at 472, else 468).
std::string idKey(const DocId& id)
{
    const std::size_t offset = id.lLibType == vyxLibTypeBrixomDS ? 472 : 468;
    return fieldText(&id, offset, 27);
}

} // namespace

namespace clcmd {

UserPrefsDialog::UserPrefsDialog(DmCmd* cmd, ClientLib* lib)
    : Dialog(prefsTemplate(), resources()), cmd_(cmd), lib_(lib), prefs_(std::make_unique<ClientPrefsCfg>()),
      clientCfg_(kPrefsClientCfgSize, 0)
{
    std::memset(static_cast<void*>(prefs_.get()), 0, sizeof *prefs_);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(prefs_.get()), lib ? libraryType(lib) : 0,
                              vyxDmObjTypeClientPrefsCfg, nullptr);
    setAccelerators({{kVkTab, plat::kAcceleratorControl, kPrefsNextTab},
                     {kVkTab, plat::kAcceleratorControl | plat::kAcceleratorShift, kPrefsPreviousTab}});
}

UserPrefsDialog::~UserPrefsDialog()
{
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(prefs_.get()));
}

bool UserPrefsDialog::onInitDialog()
{
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    std::string user, group;
    if (lib_)
        sessionUserAndGroup(lib_, 64, user, group);
    const CacheKeys keys = cacheKeys(lib_);
    ObjectRecord libraryCfg(libraryType(lib_), vyxDmObjTypeLibCfg);
    ObjectRecord clientCfg(libraryType(lib_), vyxDmObjTypeClientCfg);
    if (libraryCfg && clientCfg &&
        vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(libraryCfg.get(), clientCfg.get(), keys.library,
                                                       keys.cacheMachine, keys.soapUrl, user.c_str(),
                                                       group.c_str()) == S_OK) {
        std::memcpy(clientCfg_.data(), clientCfg.get(), kPrefsClientCfgSize);
        clientCfgRead_ = true;
        maxFavouriteDocs_ = wordAt(clientCfg_.data(), kClientMaxFavouriteDocs);
        maxFavouriteSearches_ = wordAt(clientCfg_.data(), kClientMaxFavouriteSearches);
    } else {
        maxFavouriteDocs_ = maxFavouriteSearches_ = 0;
    }
    for (int list : {kPrefsFavouriteDocs, kPrefsFavouriteSearches, kPrefsRecentDocs}) {
        control(list)->addColumn("Document", 180);
        control(list)->addColumn("File", 140);
    }
    control(kPrefsPrinters)->addColumn(rscText(kPrinterColumnText), 200);
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypePrintCfg);
    for (DWORD i = 0; i < names.dwNumInList; ++i)
        printConfigs_.push_back(static_cast<const PartialObject*>(names.pArray.get())[i].hdr.achName);
    vyxdmobj_PartialObjectListFree(&names);
    // The mail programs of this machine: the system's own (item data 0).
    control(kPrefsMailClient)->addItem("System mail program", 0);
    control(kPrefsMailClient)->setSelection(0);
    setChecked(kPrefsMailPointer, 1);
    BuildAddClassList();
    plat::Control* tabs = control(kPrefsTabs);
    for (int i = 0; i < kTabCount; ++i)
        tabs->addItem(rscText(kFirstTabText + static_cast<UINT>(i)));
    tabs->setSelection(0);
    SetTab();
    RetrieveUserPrefs();
    SetUserPrefs();
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    return true;
}

void UserPrefsDialog::SetTab()
{
    const int selected = control(kPrefsTabs)->selection();
    if (selected == shownTab_ || selected < 0 || selected >= kTabCount)
        return;
    for (int id = kFirstPageControl; id <= kLastPageControl; ++id)
        showControl(id, false);
    for (int id = kPageRanges[selected][0]; id <= kPageRanges[selected][1]; ++id)
        showControl(id, true);
    shownTab_ = selected;
}

void UserPrefsDialog::selectTab(int index)
{
    control(kPrefsTabs)->setSelection(index);
    setFocus(kPrefsTabs);
    SetTab();
}

void UserPrefsDialog::BuildAddClassList()
{
    plat::Control* combo = control(kPrefsAddClass);
    combo->clearItems();
    combo->addItem(rscText(kNoClassText));
    combo->setSelection(0);
    if (!lib_)
        return;
    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypeClassCfg);
    for (DWORD i = 0; i < names.dwNumInList; ++i) {
        const std::string name = static_cast<const PartialObject*>(names.pArray.get())[i].hdr.achName;
        ObjectRecord cls(libraryType(lib_), vyxDmObjTypeClassCfg);
        if (!cls || vyxcache_clientReadObject(cls.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                              vyxDmObjTypeClassCfg, name.c_str()) != S_OK)
            continue;
        const DWORD mode = wordAt(cls.get(), kClassLifecycleWord) & 0x7;
        bool offered = mode == 1 || mode == 2;
        if (!offered) {
            // A lifecycle class: offered when one of its states lets the user add.
            auto query = std::make_unique<CfgLink>();
            std::memset(static_cast<void*>(query.get()), 0, sizeof *query);
            query->hdr.objType = vyxDmObjTypeCfgLink;
            query->aNodes[0].objType = vyxDmObjTypeClassCfg;
            setFieldText(query->aNodes[0].achName, 0, sizeof query->aNodes[0].achName, name);
            query->lNodeCount = 1;
            utlVyxList states{};
            vyxcache_clientReadCfgLinksList(&states, keys.library, keys.cacheMachine, keys.soapUrl,
                                            reinterpret_cast<DmObj*>(query.get()), vyxDmObjTypeStateCfg, nullptr);
            for (DWORD s = 0; s < states.dwNumInList && !offered; ++s) {
                const std::string stateName = static_cast<const PartialObject*>(states.pArray.get())[s].hdr.achName;
                ObjectRecord state(libraryType(lib_), vyxDmObjTypeStateCfg);
                if (!state || vyxcache_clientReadObject(state.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                                        vyxDmObjTypeStateCfg, stateName.c_str()) != S_OK ||
                    !(wordAt(state.get(), kStateAddWord) & 0x1))
                    continue;
                DocId probe{};
                probe.lLibType = libraryType(lib_);
                setFieldText(&probe, kDocClass, 65, name);
                setFieldText(&probe, kDocState, 65, stateName);
                offered = vyxvalidatecmd_wipcmdValidate(&probe, 4, 0, handle(), lib_) == S_OK;
            }
            vyxdmobj_PartialObjectListFree(&states);
        }
        if (offered)
            combo->addItem(name);
    }
    vyxdmobj_PartialObjectListFree(&names);
}

HRESULT UserPrefsDialog::RetrieveUserPrefs()
{
    if (!lib_)
        return E_FAIL;
    std::string user, group;
    sessionUserAndGroup(lib_, 64, user, group);
    const CacheKeys keys = cacheKeys(lib_);
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(handle(), &opened, resources(), kVyxStatusAddLine, 0, kReadingText,
                                     keys.library, user.c_str());
    const HRESULT hr = vyxcache_clientReadUserPrefs(reinterpret_cast<DmObj*>(prefs_.get()), keys.library,
                                                    keys.cacheMachine, keys.soapUrl, libraryType(lib_), user.c_str(), 0);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

HRESULT UserPrefsDialog::ProcessUserPrefs()
{
    std::string user, group;
    sessionUserAndGroup(lib_, 64, user, group);
    const CacheKeys keys = cacheKeys(lib_);
    const bool status = cmd_ && (cmdFlags(cmd_) & flag::kStatusWindow);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(status ? 1 : 0);
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(handle(), &opened, resources(), kVyxStatusAddLine, 0, kWritingText,
                                     keys.library, keys.cacheMachine, keys.soapUrl, user.c_str());
    const HRESULT hr = vyxcache_clientWriteUserPrefs(reinterpret_cast<const DmObj*>(prefs_.get()), keys.library,
                                                     keys.cacheMachine, keys.soapUrl, 1);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

void UserPrefsDialog::fillDocumentList(int listId, const utlVyxList& records)
{
    plat::Control* list = control(listId);
    list->clearItems();
    const DocId* ids = idsOf(records);
    for (DWORD i = 0; ids && i < records.dwNumInList; ++i) {
        char name[kLibraryAndIdNameSize] = {};
        vyxdmobj_DocIdBuildLibraryAndIdNameString(name, &ids[i], lib_);
        const int row = list->addItem(name, i);
        list->setItemText(row, 1, fieldText(&ids[i], offsetof(DocId, achFileName), sizeof ids[i].achFileName));
    }
}

void UserPrefsDialog::fillPrinters()
{
    plat::Control* list = control(kPrefsPrinters);
    list->clearItems();
    const utlVyxList& printers = prefs_->favouritePrinters;
    for (DWORD i = 0; i < printers.dwNumInList; ++i) {
        const std::string name = static_cast<const PartialObject*>(printers.pArray.get())[i].hdr.achName;
        if (list->findItemText(name) < 0)
            list->addItem(name, i);
    }
}

HRESULT UserPrefsDialog::SetUserPrefs()
{
    ClientPrefsCfg& p = *prefs_;
    // The add class, when it is still offered.
    plat::Control* classes = control(kPrefsAddClass);
    const std::string wanted = fieldText(p.achDefaultClass, 0, sizeof p.achDefaultClass);
    const int row = wanted.empty() ? -1 : classes->findItemText(wanted);
    if (row > 0 && classes->itemText(row) == wanted) {
        classes->setSelection(row);
    } else {
        classes->setSelection(0);
        p.achDefaultClass[0] = '\0';
    }
    for (const FolderGroup& g : kFolderGroups) {
        char* folder = textAt(&p, g.folder);
        if (!folder[0])
            setFieldText(folder, 0, kPathSize,
                         fieldText(clientCfg_.data(), g.settings + sizeof(DWORD), kPathSize - 5));
        setItemText(g.first + 1, fieldText(folder, 0, kPathSize));
        setChecked(g.first + 3, (p.dwFlags & g.askBit) ? 1 : 0);
        const bool may = clientCfgRead_ && (wordAt(clientCfg_.data(), g.settings) & kUserMaySetFolder);
        for (int id = g.first; id <= g.first + 3; ++id)
            enableControl(id, may);
    }
    setChecked(kPrefsMailDialog, (p.dwMailFlags & kPrefsMailShowDialog) ? 1 : 0);
    plat::Control* mail = control(kPrefsMailClient);
    const DWORD system = (p.dwMailFlags & kPrefsMailSystemMask) >> 1;
    if (const int index = mail->findItemData(system); index >= 0)
        mail->setSelection(index);
    const bool copies = ((p.dwMailFlags & kPrefsMailAttachMask) >> 5) == 1;
    setChecked(kPrefsMailCopies, copies ? 1 : 0);
    setChecked(kPrefsMailPointer, copies ? 0 : 1);
    setItemText(kPrefsDefaultPrinter, fieldText(p.achDefaultPrinter, 0, sizeof p.achDefaultPrinter));
    fillPrinters();
    fillDocumentList(kPrefsFavouriteDocs, p.favouriteDocs);
    fillDocumentList(kPrefsFavouriteSearches, p.favouriteSearches);
    fillDocumentList(kPrefsRecentDocs, p.recentDocs);
    return S_OK;
}

HRESULT UserPrefsDialog::GetUserPrefs()
{
    if (!prefs_)
        return E_FAIL;
    ClientPrefsCfg& p = *prefs_;
    plat::Control* classes = control(kPrefsAddClass);
    setFieldText(p.achDefaultClass, 0, sizeof p.achDefaultClass,
                 classes->selection() > 0 ? classes->itemText(classes->selection()) : std::string());
    for (const FolderGroup& g : kFolderGroups) {
        if (!control(g.first + 1)->isEnabled())
            continue;   // the client configuration does not let the user set it
        setFieldText(&p, g.folder, kPathSize, itemText(g.first + 1));
        p.dwFlags = isChecked(g.first + 3) ? (p.dwFlags | g.askBit) : (p.dwFlags & ~g.askBit);
    }
    DWORD mail = p.dwMailFlags & ~(kPrefsMailShowDialog | kPrefsMailSystemMask | kPrefsMailAttachMask);
    if (isChecked(kPrefsMailDialog))
        mail |= kPrefsMailShowDialog;
    const plat::Control* client = control(kPrefsMailClient);
    if (client->selection() >= 0)
        mail |= (client->itemData(client->selection()) << 1) & kPrefsMailSystemMask;
    if (isChecked(kPrefsMailCopies))
        mail |= 1u << 5;
    p.dwMailFlags = mail;
    setFieldText(p.achDefaultPrinter, 0, sizeof p.achDefaultPrinter, itemText(kPrefsDefaultPrinter));
    // The document lists in row order.
    for (const auto& [listId, records] : {std::pair{kPrefsFavouriteDocs, &p.favouriteDocs},
                                          std::pair{kPrefsFavouriteSearches, &p.favouriteSearches},
                                          std::pair{kPrefsRecentDocs, &p.recentDocs}}) {
        const plat::Control* list = control(listId);
        utlVyxList ordered{};
        for (int r = 0; r < list->itemCount(); ++r)
            if (list->itemData(r) < records->dwNumInList)
                vyxdmobj_DocIdListAddObject(&ordered, &idsOf(*records)[list->itemData(r)]);
        vyxdmobj_DocIdListFree(records);
        *records = ordered;
        fillDocumentList(listId, *records);
    }
    return S_OK;
}

void UserPrefsDialog::addDocuments(int listId, utlVyxList& records, LONG flags, DWORD maximum)
{
    utlVyxList chosen{};
    LONG status = 0;
    ClientLib from{};
    vyxdsktpcmd_documentSelectDocuments(&chosen, &from, 0, nullptr, kSavedSearchFilter, flags, &status, handle(),
                                        nullptr);
    vyxdmobj_ClientLibFree(&from);
    if (chosen.dwNumInList == 0) {
        plat::tracef(trace(), plat::kTraceError, "'docIdList.dwNumInList' <= '0'.");
        return;
    }
    const DWORD before = records.dwNumInList;   // the count before this Add counts for all of it
    const DocId* ids = idsOf(chosen);
    for (DWORD i = 0; i < chosen.dwNumInList; ++i) {
        if (before > maximum)
            break;
        const std::string key = idKey(ids[i]);
        bool present = false;
        for (DWORD k = 0; k < records.dwNumInList && !present; ++k)
            present = equalsIgnoringCase(idKey(idsOf(records)[k]), key);
        if (!present)
            vyxdmobj_DocIdListAddObject(&records, &ids[i]);
    }
    vyxdmobj_DocIdListFree(&chosen);
    fillDocumentList(listId, records);
}

void UserPrefsDialog::deleteDocuments(int listId, utlVyxList& records, int addButton, DWORD maximum)
{
    plat::Control* list = control(listId);
    std::vector<DWORD> gone;
    for (int row : list->selectedItems())
        gone.push_back(list->itemData(row));
    std::sort(gone.rbegin(), gone.rend());
    for (DWORD index : gone)
        vyxutil_utlVyxListDeleteItem(&records, index, sizeof(DocId));
    fillDocumentList(listId, records);
    if (addButton)
        enableControl(addButton, static_cast<DWORD>(list->itemCount()) < maximum);
}

void UserPrefsDialog::addPrinters()
{
    utlVyxList all{};
    for (const std::string& name : printConfigs_) {
        PartialObject entry{};
        entry.hdr.objType = vyxDmObjTypePrintCfg;
        setFieldText(entry.hdr.achName, 0, sizeof entry.hdr.achName, name);
        vyxdmobj_PartialObjectListAddObject(&all, &entry);
    }
    const std::string title = rscText(kPrinterPickTitle);
    if (vyxutilcmd_cmdSelectFromList(&prefs_->favouritePrinters, &all, kMostPrinters, 1, title.c_str(), handle(), 0) !=
        S_OK)
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxutilcmd_cmdSelectFromList' returned not successful.");
    vyxdmobj_PartialObjectListFree(&all);
    fillPrinters();
    const std::string current = itemText(kPrefsDefaultPrinter);
    if (!current.empty() && control(kPrefsPrinters)->findItemText(current) < 0)
        setItemText(kPrefsDefaultPrinter, "");
}

void UserPrefsDialog::deletePrinter()
{
    plat::Control* list = control(kPrefsPrinters);
    const int row = list->selection();
    if (row < 0)
        return;
    const std::string name = list->itemText(row);
    utlVyxList& printers = prefs_->favouritePrinters;
    for (DWORD i = printers.dwNumInList; i-- > 0;)
        if (equalsIgnoringCase(static_cast<const PartialObject*>(printers.pArray.get())[i].hdr.achName, name))
            vyxdmobj_PartialObjectListDeleteObject(&printers, i);
    if (equalsIgnoringCase(itemText(kPrefsDefaultPrinter), name))
        setItemText(kPrefsDefaultPrinter, "");
    fillPrinters();
}

void UserPrefsDialog::browseFolder(int group, std::size_t offset)
{
    char path[kPathSize] = {};
    vyxutil_utlSafeStrcpy(path, sizeof path, itemText(group + 1).c_str());
    if (vyxdmmsg_dialogsPickDirectory(path, handle(), resources(), kFolderTitle) != S_OK) {
        plat::tracef(trace(), plat::kTraceError,
                     "Function 'vyxdmmsg_dialogsPickDirectory' returned not successful.");
        return;
    }
    setFieldText(prefs_.get(), offset, kPathSize, path);
    setItemText(group + 1, path);
}

void UserPrefsDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kPrefsTabs && event.kind == plat::ControlEvent::kSelectionChanged)
        SetTab();
    Dialog::onEvent(event);
}

void UserPrefsDialog::onCommand(UINT id)
{
    switch (id) {
    case kPrefsApply:
        if (GetUserPrefs() != S_OK) {
            plat::tracef(trace(), plat::kTraceError, "Function 'GetUserPrefs' returned not successful.");
            return;
        }
        ProcessUserPrefs();
        return;
    case kPrefsNextTab: selectTab(shownTab_ + 1 < kTabCount ? shownTab_ + 1 : 0); return;
    case kPrefsPreviousTab: selectTab(shownTab_ > 0 ? shownTab_ - 1 : 0); return;
    case kPrefsFavouriteDocsAdd:
        addDocuments(kPrefsFavouriteDocs, prefs_->favouriteDocs, kFavouriteDocsSelection, maxFavouriteDocs_);
        return;
    case kPrefsFavouriteDocsDelete:
        deleteDocuments(kPrefsFavouriteDocs, prefs_->favouriteDocs, kPrefsFavouriteDocsAdd, maxFavouriteDocs_);
        return;
    case kPrefsFavouriteSearchesAdd:
        addDocuments(kPrefsFavouriteSearches, prefs_->favouriteSearches, kFavouriteSearchesSelection,
                     maxFavouriteSearches_);
        return;
    case kPrefsFavouriteSearchesDelete:
        deleteDocuments(kPrefsFavouriteSearches, prefs_->favouriteSearches, kPrefsFavouriteSearchesAdd,
                        maxFavouriteSearches_);
        return;
    case kPrefsRecentDocsDelete: deleteDocuments(kPrefsRecentDocs, prefs_->recentDocs, 0, 0); return;
    case kPrefsPrintersAdd: addPrinters(); return;
    case kPrefsPrintersDelete: deletePrinter(); return;
    case kPrefsPrintersDefault: {
        const plat::Control* list = control(kPrefsPrinters);
        if (list->selection() >= 0)
            setItemText(kPrefsDefaultPrinter, list->itemText(list->selection()));
        return;
    }
    case kPrefsCheckoutGroup + 2: browseFolder(kPrefsCheckoutGroup, offsetof(ClientPrefsCfg, achCheckOutFolder)); return;
    case kPrefsViewGroup + 2: browseFolder(kPrefsViewGroup, offsetof(ClientPrefsCfg, achViewFolder)); return;
    case kPrefsCopyGroup + 2: browseFolder(kPrefsCopyGroup, offsetof(ClientPrefsCfg, achCopyFolder)); return;
    case kPrefsMailPointer:
    case kPrefsMailCopies: return;
    default: Dialog::onCommand(id);
    }
}

} // namespace clcmd

HRESULT vyxuserprefscmd_cmdUserPrefs(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL.");
        return S_OK;
    }
    UserPrefsDialog dialog(cmd, lib);
    dialog.doModal(ownerOr(parent));
    return S_OK;
}
