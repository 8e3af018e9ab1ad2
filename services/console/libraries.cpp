// services/console/libraries.cpp — the library list of a service on a
// machine, and the settings of one library: connection values, sessions,
// check interval, log, blackout periods, and the Advanced page of the
// configuration editor library that edits the service's process list.

#include "services/console/svmgr.h"

#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "library/libmg.h"
#include "platform/messagebox.h"
#include "platform/module.h"
#include "platform/msgformat.h"
#include "platform/system.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace svmgr {

void showRegistryError(plat::HWND owner, DWORD error)
{
    vyxdmmsg_dialogsDisplayError(owner, resources(), plat::hresultFromWin32(error), 0, 0);
}

namespace {

using plat::ControlKind;
namespace st = plat::style;
namespace ids = settings;

constexpr UINT kListTitleString = 16060;
constexpr UINT kReplaceQuestion = 16054;
constexpr UINT kRequiredMessage = 16055;
constexpr UINT kRangeMessage = 16056;
constexpr int kFieldLimit = 64;
constexpr int kUrlLimit = 261;
constexpr int kLibraryTypeChoices = 5;
constexpr DWORD kDefaultBlackoutMinutes = 30;

struct ListColumn {
    UINT textId;
    int width;
};
constexpr ListColumn kListColumns[] = {{16035, 70}, {16036, 70}, {16037, 70}, {16038, 70},
                                       {16039, 70}, {16040, 60}, {16041, 75}, {16042, 90}};

// The Advanced page of a service: the editor library and the object type it edits.
struct AdvancedPage {
    const char* service;
    LONG objectType;
    const char* library;
};
constexpr AdvancedPage kAdvancedPages[] = {
    {"ORVDMLifeCycleManager", 9, "QanCfgTw"},
    {"ORVDMNotificationManager", 11, "QanCfgLb"},
    {"ORVDMPrintPlotManager", 23, "QanCfgPr"},
    {"ORVDMRenditionManager", 25, "QanCfgRn"},
};
using ServiceAdvancedFunction = int (*)(utlVyxList* processes, LONG objectType, ServiceLib* record, plat::HWND parent);

// The first tab holds 16120 to 16148, the second 16150 to 16156, the third 16160 to 16174.
constexpr int kTabRanges[3][2] = {{16120, 16148}, {16150, 16156}, {16160, 16174}};


const plat::DialogTemplate& listTemplate()
{
    static const plat::DialogTemplate tpl{
        kLibraryListDialog,
        "Libraries",
        {
            {LibraryListDialog::kList, ControlKind::kListView, {}, st::kCheckBoxes},
            {LibraryListDialog::kAdd, ControlKind::kButton, "Add", 0, 16113},
            {LibraryListDialog::kEdit, ControlKind::kButton, "Edit", 0, 16115},
            {LibraryListDialog::kRemove, ControlKind::kButton, "Remove", 0, 16114},
            {LibraryListDialog::kSave, ControlKind::kButton, "Save", 0, 12321},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

const plat::DialogTemplate& settingsTemplate()
{
    static const plat::DialogTemplate tpl{
        kLibrarySettingsDialog,
        "Library Settings",
        {
            {ids::kTab, ControlKind::kTab},
            // General
            {ids::kEnabled, ControlKind::kCheckBox, "Enabled", 0, 40510},
            {16122, ControlKind::kStatic, "Library name:", 0, 40511},
            {ids::kName, ControlKind::kEdit},
            {16124, ControlKind::kStatic, "Library type:", 0, 40512},
            {ids::kType, ControlKind::kCombo},
            {16147, ControlKind::kStatic, "Library server machine:", 0, 40513},
            {ids::kServerMachine, ControlKind::kCombo, {}, st::kEditableCombo},
            {ids::kCacheMachineLabel, ControlKind::kStatic, "Client cache machine:", 0, 40514},
            {ids::kCacheMachine, ControlKind::kEdit},
            {ids::kLibraryMachineLabel, ControlKind::kStatic, "Library machine:", 0, 40515},
            {ids::kLibraryMachine, ControlKind::kEdit},
            {ids::kSystemLabel, ControlKind::kStatic, "Library system:"},
            {ids::kSystem, ControlKind::kEdit},
            {16132, ControlKind::kStatic, "User:", 0, 40516},
            {ids::kUser, ControlKind::kEdit},
            {16134, ControlKind::kStatic, "Password:", 0, 40517},
            {ids::kPassword, ControlKind::kEdit, {}, st::kPassword},
            {16137, ControlKind::kStatic, "SOAP server URL:", 0, 40518},
            {ids::kSoapUrl, ControlKind::kEdit},
            {ids::kSessionsLabel, ControlKind::kStatic, "Sessions:", 0, 40519},
            {ids::kSessions, ControlKind::kEdit, {}, st::kNumber},
            {ids::kSessionsSpin, ControlKind::kSpin, {}, st::kHidden},
            {16143, ControlKind::kStatic, "Check every (seconds):", 0, 40520},
            {ids::kCheckEvery, ControlKind::kEdit, {}, st::kNumber},
            {ids::kCheckEverySpin, ControlKind::kSpin, {}, st::kHidden},
            // Logging
            {ids::kLogging, ControlKind::kCheckBox, "Write a service log", st::kHidden, 40521},
            {ids::kVerbose, ControlKind::kCheckBox, "Verbose log", st::kHidden, 40522},
            {16154, ControlKind::kStatic, "Log size limit (KB):", st::kHidden, 40523},
            {ids::kLogSize, ControlKind::kEdit, {}, st::kNumber | st::kHidden},
            {ids::kLogSizeSpin, ControlKind::kSpin, {}, st::kHidden},
            // Blackouts
            {ids::kBlackoutList, ControlKind::kListView, {}, st::kMultiSelect | st::kHidden},
            {16162, ControlKind::kStatic, "Period:", st::kHidden, 40524},
            {ids::kPeriod, ControlKind::kCombo, {}, st::kHidden},
            {16164, ControlKind::kStatic, "Day:", st::kHidden, 40525},
            {ids::kDay, ControlKind::kEdit, {}, st::kNumber | st::kHidden},
            {ids::kDaySpin, ControlKind::kSpin, {}, st::kHidden},
            {16167, ControlKind::kStatic, "Start time:", st::kHidden, 40526},
            {ids::kStart, ControlKind::kDate, {}, st::kTimeFormat | st::kHidden},
            {16169, ControlKind::kStatic, "Duration (minutes):", st::kHidden, 40527},
            {ids::kDuration, ControlKind::kEdit, {}, st::kNumber | st::kHidden},
            {ids::kDurationSpin, ControlKind::kSpin, {}, st::kHidden},
            {ids::kAddBlackout, ControlKind::kButton, "Add/Update", st::kHidden, 16173},
            {ids::kDeleteBlackout, ControlKind::kButton, "Delete", st::kHidden, 16174},
            {ids::kAdvanced, ControlKind::kButton, "Advanced...", st::kHidden, 16117},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        },
        40528};
    return tpl;
}

// Characters a file name cannot hold become '_'.
std::string fileSafeName(std::string name)
{
    for (char& c : name)
        if (std::strchr("\\/:*?\"<>|", c) || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name;
}

bool parseNumber(const std::string& text, long* value)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    *value = std::stol(text);
    return true;
}

} // namespace

// ---- The library list dialog -----------------------------------------------------------

LibraryListDialog::LibraryListDialog(ServiceHolder& holder) : Dialog(listTemplate(), resources()), holder_(holder)
{
    setAccelerators({{kKeyInsert, 0, static_cast<UINT>(kAdd)},
                     {kKeyDelete, 0, static_cast<UINT>(kRemove)},
                     {kKeyReturn, 0, static_cast<UINT>(kEdit)}});
}

bool LibraryListDialog::onInitDialog()
{
    setTitle(formattedResource(kListTitleString, {holder_.machine(), holder_.displayName()}));
    plat::Control* list = control(kList);
    for (const ListColumn& c : kListColumns)
        list->addColumn(resourceText(c.textId), c.width);
    list->setInfoTipSource([list](plat::InfoTipRequest& tip) { tip.text = list->itemText(tip.row, tip.column); });
    if (const DWORD e = holder_.load())
        showRegistryError(handle(), e);
    fillRows();
    if (list->itemCount() > 0)
        list->setSelection(0);
    return true;
}

void LibraryListDialog::fillRows()
{
    plat::Control* list = control(kList);
    const int selected = list->selection();
    list->clearItems();
    rowRecords_.clear();
    for (int i = 0; i < holder_.count(); ++i) {
        const ServiceLib& r = holder_.at(i);
        if (isRemoved(r))
            continue;
        const LibSession& s = r.lib.login;
        const int row = list->addItem(libraryName(r));
        list->setItemText(row, 1, textOfField(s.achVyxLibraryMachine));
        list->setItemText(row, 2, textOfField(s.achClientCacheServer));
        list->setItemText(row, 3, recordLibraryMachine(r));
        list->setItemText(row, 4, recordLibrarySystem(r));
        // The user and the password stay in the settings dialog.
        list->setItemText(row, 6, std::to_string(r.dwSessions));
        list->setItemText(row, 7, std::to_string(r.dwCheckEverySecs));
        list->setItemChecked(row, !isDisabled(r));
        rowRecords_.push_back(i);
    }
    if (selected >= 0 && selected < list->itemCount())
        list->setSelection(selected);
}

void LibraryListDialog::applyChecks()
{
    const plat::Control* list = control(kList);
    for (int row = 0; row < list->itemCount(); ++row) {
        DWORD& flags = holder_.at(rowRecords_[static_cast<std::size_t>(row)]).lib.dwFlags;
        flags = list->itemChecked(row) ? flags & ~kClientLibDisabled : flags | kClientLibDisabled;
    }
}

void LibraryListDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kList) {
        if (e.kind == plat::ControlEvent::kItemChecked && e.item >= 0
            && e.item < static_cast<int>(rowRecords_.size()))
            applyChecks();
        else if (e.kind == plat::ControlEvent::kDoubleClicked)
            e.item >= 0 ? editLibrary() : addLibrary();
        return;
    }
    Dialog::onEvent(e);
}

void LibraryListDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case kAdd: addLibrary(); return;
    case kEdit: editLibrary(); return;
    case kRemove: removeLibrary(); return;
    case kSave: saveList(); return;
    default: Dialog::onCommand(id);
    }
}

bool LibraryListDialog::saveList()
{
    applyChecks();
    if (const DWORD e = holder_.save()) {
        showRegistryError(handle(), e);
        return false;
    }
    return true;
}

void LibraryListDialog::onOK()
{
    if (saveList())
        endDialog(plat::IDOK);
}

void LibraryListDialog::addLibrary()
{
    const int row = control(kList)->selection();
    const ServiceLib* model = row >= 0 ? &holder_.at(rowRecords_[static_cast<std::size_t>(row)]) : nullptr;
    ServiceLib record;
    makeNewLibrary(&record, model);
    LibrarySettingsDialog dlg(holder_.service(), record, false);
    if (dlg.doModal(handle()) != plat::IDOK) {
        vyxdmobj_ServiceLibFree(&record);
        return;
    }
    const std::string name = libraryName(record);
    if (const int same = holder_.find(name); same >= 0) {
        std::string question = formattedResource(kReplaceQuestion, {name});
        if (plat::messageBox(handle(), question, title(), plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES)
            holder_.replace(same, record);
        else
            vyxdmobj_ServiceLibFree(&record);
    } else {
        holder_.append(record);
    }
    fillRows();
}

void LibraryListDialog::editLibrary()
{
    const int row = control(kList)->selection();
    if (row < 0)
        return;
    applyChecks();
    const int index = rowRecords_[static_cast<std::size_t>(row)];
    ServiceLib copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    if (FAILED(vyxdmobj_ServiceLibCopy(&copy, &holder_.at(index))))
        return;
    LibrarySettingsDialog dlg(holder_.service(), copy, true);
    if (dlg.doModal(handle()) == plat::IDOK)
        holder_.replace(index, copy);
    else
        vyxdmobj_ServiceLibFree(&copy);
    fillRows();
}

void LibraryListDialog::removeLibrary()
{
    const int row = control(kList)->selection();
    if (row < 0)
        return;
    applyChecks();
    holder_.at(rowRecords_[static_cast<std::size_t>(row)]).lib.dwFlags |= kClientLibMarkedForDeletion;
    fillRows();
}

// ---- The library settings dialog -------------------------------------------------------

LibrarySettingsDialog::LibrarySettingsDialog(std::string service, ServiceLib& record, bool existing)
    : Dialog(settingsTemplate(), resources()), service_(std::move(service)), record_(record), existing_(existing)
{
}

LibrarySettingsDialog::~LibrarySettingsDialog()
{
    if (exists())
        destroy();
    if (editor_)
        plat::unloadModule(editor_);
}

void LibrarySettingsDialog::onDestroy()
{
    if (editor_)
        plat::unloadModule(editor_);
    editor_ = {};
    advanced_ = nullptr;
}

bool LibrarySettingsDialog::onInitDialog()
{
    // The Advanced page, when the service has one and its editor is there.
    for (const AdvancedPage& page : kAdvancedPages)
        if (service_ == page.service) {
            editor_ = vyxutil_fileLoadDLL(page.library, plat::moduleOfAddress(reinterpret_cast<const void*>(&runConsole)));
            if (editor_)
                advanced_ = plat::moduleSymbol(editor_, "VyxCfgServiceAdvanced");
        }
    showControl(ids::kAdvanced, advanced_ != nullptr);

    plat::Control* tab = control(ids::kTab);
    for (UINT id : {16062u, 16064u, 16063u})
        tab->addItem(resourceText(id));
    tab->setSelection(0);

    const ServiceLib& r = record_;
    const LibSession& s = r.lib.login;
    setChecked(ids::kEnabled, isDisabled(r) ? 0 : 1);
    for (int id : {ids::kName, ids::kCacheMachine, ids::kLibraryMachine, ids::kSystem, ids::kUser, ids::kPassword})
        control(id)->setTextLimit(kFieldLimit);
    control(ids::kSoapUrl)->setTextLimit(kUrlLimit);
    setItemText(ids::kName, libraryName(r));
    if (existing_)
        control(ids::kName)->setStyle(plat::style::kReadOnly, true);
    vyxdmmsg_settingsComboBoxLoadChoices(controlHandle(ids::kType), kLibraryTypeChoices, s.hdr.libType);
    plat::Control* server = control(ids::kServerMachine);
    server->addItem(upperCase(plat::computerName()));
    server->addItem(resourceText(kOtherServerString));
    server->setText(textOfField(s.achVyxLibraryMachine));
    setItemText(ids::kCacheMachine, textOfField(s.achClientCacheServer));
    setItemText(ids::kLibraryMachine, recordLibraryMachine(r));
    setItemText(ids::kSystem, recordLibrarySystem(r));
    setItemText(ids::kUser, recordUser(r));
    setItemText(ids::kPassword, recordPassword(r));
    setItemText(ids::kSoapUrl, textOfField(s.achSOAPServerURL));
    setItemText(ids::kSessions, std::to_string(r.dwSessions));
    setItemText(ids::kCheckEvery, std::to_string(r.dwCheckEverySecs));
    control(ids::kSessionsSpin)->setRange(1, 10);
    control(ids::kCheckEverySpin)->setRange(1, 999999);
    control(ids::kLogSizeSpin)->setRange(1, 100000);
    control(ids::kDaySpin)->setRange(1, 31);
    control(ids::kDurationSpin)->setRange(1, kMaxDurationMinutes);
    adjustForType(s.hdr.libType);

    if (service_ == kCacheManagerService) {
        enableControl(ids::kCacheMachineLabel, false);
        enableControl(ids::kCacheMachine, false);
        record_.dwSessions = 1;
        setItemText(ids::kSessions, "1");
    }

    setChecked(ids::kLogging, (r.lib.dwFlags & kClientLibEnableLogging) ? 1 : 0);
    setChecked(ids::kVerbose, (r.lib.dwFlags & kClientLibEnableVerboseLogging) ? 1 : 0);
    setItemText(ids::kLogSize, std::to_string(r.lib.dwMaxLogFileSizeK));
    for (int id = ids::kVerbose; id <= 16156; ++id)
        enableControl(id, isChecked(ids::kLogging) != 0);

    plat::Control* list = control(ids::kBlackoutList);
    for (auto [id, width] : {std::pair{16065u, 105}, {16066u, 90}, {16067u, 90}})
        list->addColumn(resourceText(id), width);
    const auto* stored = static_cast<const ServiceBlackout*>(r.blackouts.pArray.get());
    for (DWORD i = 0; stored && i < r.blackouts.dwNumInList; ++i)
        blackouts_.push_back(stored[i]);
    fillBlackouts(-1);
    plat::Control* period = control(ids::kPeriod);
    for (auto [id, value] : {std::pair{40507u, kBlackoutDaily}, {40508u, kBlackoutWeekly}, {40509u, kBlackoutMonthly}})
        period->addItem(resourceText(id), value);
    period->setSelection(0);
    const SYSTEMTIME midnight{2000, 1, 0, 1, 0, 0, 0, 0};
    control(ids::kStart)->setDate(&midnight);
    setItemText(ids::kDuration, std::to_string(kDefaultBlackoutMinutes));
    choosePeriod(kBlackoutDaily);
    showTab(0);
    move({rect().x, rect().y, 560, 470});
    return true;
}

void LibrarySettingsDialog::showTab(int tab)
{
    const bool cacheManager = service_ == kCacheManagerService;
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < controlCount(); ++i) {
            plat::Control& c = controlAt(i);
            if (c.id() < kTabRanges[t][0] || c.id() > kTabRanges[t][1])
                continue;
            bool shown = t == tab && c.kind() != ControlKind::kSpin;
            if (cacheManager && (c.id() == ids::kSessionsLabel || c.id() == ids::kSessions))
                shown = false;
            showControl(c.id(), shown);
        }
}

void LibrarySettingsDialog::adjustForType(LONG type)
{
    const UINT caption = type == vyxLibTypeBrixomDS ? 16081 : type == vyxLibTypeVelcorDoc ? 16082 : 16083;
    setItemText(ids::kSystemLabel, resourceText(caption));
    const bool hasMachine = type != vyxLibTypeHoldfastMgr;
    if (!hasMachine)
        setItemText(ids::kLibraryMachine, "");
    enableControl(ids::kLibraryMachine, hasMachine);
    enableControl(ids::kLibraryMachineLabel, hasMachine);
}

void LibrarySettingsDialog::choosePeriod(DWORD period)
{
    const bool daily = period == kBlackoutDaily;
    if (daily)
        setItemText(ids::kDay, "1");
    for (int id : {16164, ids::kDay, ids::kDaySpin})
        enableControl(id, !daily);
    control(ids::kDaySpin)->setRange(1, period == kBlackoutWeekly ? 7 : 31);
    long day = 0;
    if (period == kBlackoutWeekly && parseNumber(itemText(ids::kDay), &day) && day > 7)
        setItemText(ids::kDay, "7");
}

void LibrarySettingsDialog::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    if (e.controlId == ids::kTab && e.kind == E::kSelectionChanged) {
        showTab(e.item);
        return;
    }
    if (e.controlId == ids::kType && e.kind == E::kSelectionChanged) {
        adjustForType(static_cast<LONG>(control(ids::kType)->itemData(e.item)));
        return;
    }
    if (e.controlId == ids::kPeriod && e.kind == E::kSelectionChanged) {
        choosePeriod(control(ids::kPeriod)->itemData(e.item));
        return;
    }
    if (e.controlId == ids::kLogging && e.kind == E::kClicked) {
        for (int id = ids::kVerbose; id <= 16156; ++id)
            enableControl(id, isChecked(ids::kLogging) != 0);
        return;
    }
    if (e.controlId == ids::kBlackoutList && e.kind == E::kSelectionChanged && e.on) {
        loadBlackout(e.item);
        return;
    }
    if (e.kind == E::kValueChanged) {
        const std::pair<int, int> spins[] = {{ids::kSessionsSpin, ids::kSessions},
                                             {ids::kCheckEverySpin, ids::kCheckEvery},
                                             {ids::kLogSizeSpin, ids::kLogSize},
                                             {ids::kDaySpin, ids::kDay},
                                             {ids::kDurationSpin, ids::kDuration}};
        for (auto [spin, edit] : spins)
            if (e.controlId == spin)
                setItemText(edit, std::to_string(e.item));
    }
    Dialog::onEvent(e);
}

void LibrarySettingsDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case ids::kAddBlackout: addBlackout(); return;
    case ids::kDeleteBlackout: deleteBlackouts(); return;
    case ids::kAdvanced: runAdvanced(); return;
    default: Dialog::onCommand(id);
    }
}

bool LibrarySettingsDialog::failField(int id, UINT messageId, long low, long high)
{
    std::string label;
    for (int i = 0; i + 1 < controlCount(); ++i)
        if (controlAt(i + 1).id() == id && controlAt(i).kind() == ControlKind::kStatic)
            label = controlAt(i).text();
    if (!label.empty() && label.back() == ':')
        label.pop_back();
    const std::string text = messageId == kRangeMessage ? formattedResource(messageId, {label, low, high})
                                                        : formattedResource(messageId, {label});
    plat::messageBox(handle(), text, title(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    for (int t = 0; t < 3; ++t)
        if (id >= kTabRanges[t][0] && id <= kTabRanges[t][1] && control(ids::kTab)->selection() != t) {
            control(ids::kTab)->setSelection(t);
            showTab(t);
        }
    setFocus(id);
    return false;
}

bool LibrarySettingsDialog::validate()
{
    const LONG type = static_cast<LONG>(control(ids::kType)->itemData(control(ids::kType)->selection()));
    struct Required {
        int id;
        bool required;
    };
    const Required texts[] = {{ids::kName, true},
                              {ids::kServerMachine, true},
                              {ids::kLibraryMachine, type != vyxLibTypeHoldfastMgr},
                              {ids::kSystem, true},
                              {ids::kUser, true}};
    for (const Required& t : texts)
        if (t.required && itemText(t.id).empty())
            return failField(t.id, kRequiredMessage);
    if (itemText(ids::kServerMachine).size() > kFieldLimit)
        return failField(ids::kServerMachine, kRangeMessage, 1, kFieldLimit);
    struct Range {
        int id;
        long low, high;
    };
    std::vector<Range> ranges = {{ids::kCheckEvery, 1, 999999}, {ids::kLogSize, 1, 100000}};
    if (service_ != kCacheManagerService)
        ranges.insert(ranges.begin(), Range{ids::kSessions, 1, 10});
    for (const Range& r : ranges) {
        long value = 0;
        if (!parseNumber(itemText(r.id), &value) || value < r.low || value > r.high)
            return failField(r.id, kRangeMessage, r.low, r.high);
    }
    return true;
}

bool LibrarySettingsDialog::copyInto(ServiceLib& record)
{
    LibSession& s = record.lib.login;
    const LONG type = static_cast<LONG>(control(ids::kType)->itemData(control(ids::kType)->selection()));
    if (type != s.hdr.libType) {
        // Another type's login layout: start from an empty session of the new type.
        const std::string name = libraryName(record);
        vyxdmobj_SessionLogout(&s);
        s.hdr.libType = type;
        setTextField(s.hdr.achName, name);
    }
    if (!existing_)
        setTextField(s.hdr.achName, fileSafeName(itemText(ids::kName)));
    setTextField(s.achVyxLibraryMachine, itemText(ids::kServerMachine));
    setTextField(s.achClientCacheServer, itemText(ids::kCacheMachine));
    setTextField(s.achSOAPServerURL, itemText(ids::kSoapUrl));
    if (!setRecordLogin(record, itemText(ids::kLibraryMachine), itemText(ids::kSystem), itemText(ids::kUser),
                        itemText(ids::kPassword)))
        return false;
    DWORD& flags = record.lib.dwFlags;
    auto setFlag = [&flags](DWORD bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    setFlag(kClientLibDisabled, isChecked(ids::kEnabled) == 0);
    setFlag(kClientLibEnableLogging, isChecked(ids::kLogging) != 0);
    setFlag(kClientLibEnableVerboseLogging, isChecked(ids::kVerbose) != 0);
    long value = 0;
    record.dwSessions = service_ == kCacheManagerService ? 1
                        : parseNumber(itemText(ids::kSessions), &value) ? static_cast<DWORD>(value)
                                                                        : record.dwSessions;
    if (parseNumber(itemText(ids::kCheckEvery), &value))
        record.dwCheckEverySecs = static_cast<DWORD>(value);
    if (parseNumber(itemText(ids::kLogSize), &value))
        record.lib.dwMaxLogFileSizeK = static_cast<DWORD>(value);
    vyxdmobj_ServiceBlackoutListFree(&record.blackouts);
    if (!blackouts_.empty() && SUCCEEDED(vyxdmobj_ServiceBlackoutListCreate(&record.blackouts,
                                                                            static_cast<DWORD>(blackouts_.size()))))
        std::memcpy(record.blackouts.pArray.get(), blackouts_.data(), blackouts_.size() * sizeof(ServiceBlackout));
    return true;
}

void LibrarySettingsDialog::onOK()
{
    if (!validate())
        return;
    if (!copyInto(record_)) {
        failField(ids::kPassword, kRangeMessage, 0, kFieldLimit);
        return;
    }
    endDialog(plat::IDOK);
}

// ---- Blackouts -------------------------------------------------------------------------

void LibrarySettingsDialog::fillBlackouts(int select)
{
    plat::Control* list = control(ids::kBlackoutList);
    list->clearItems();
    for (const ServiceBlackout& b : blackouts_) {
        const int row = list->addItem(blackoutPeriodText(b));
        list->setItemText(row, 1, blackoutStartText(b.dwStartSeconds));
        list->setItemText(row, 2, std::to_string(b.dwForSeconds / 60));
    }
    if (select >= 0)
        list->setItemSelected(select, true);
}

void LibrarySettingsDialog::addBlackout()
{
    ServiceBlackout entry{};
    plat::Control* period = control(ids::kPeriod);
    entry.dwStartPeriodType = period->itemData(period->selection());
    long day = 0, minutes = 0;
    parseNumber(itemText(ids::kDay), &day);
    parseNumber(itemText(ids::kDuration), &minutes);
    entry.dwStartDay = static_cast<DWORD>(day);
    SYSTEMTIME start{};
    control(ids::kStart)->date(start);
    entry.dwStartSeconds = start.wHour * 3600u + start.wMinute * 60u + start.wSecond;
    entry.dwForSeconds = static_cast<DWORD>(minutes * 60);
    if (const UINT message = validateBlackout(entry)) {
        plat::messageBox(handle(), resourceText(message), title(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
        setFocus(message == 16073 ? ids::kDuration : ids::kDay);
        return;
    }
    fillBlackouts(mergeBlackout(blackouts_, entry));
}

void LibrarySettingsDialog::deleteBlackouts()
{
    std::vector<int> chosen = control(ids::kBlackoutList)->selectedItems();
    std::sort(chosen.rbegin(), chosen.rend());
    for (int row : chosen)
        if (row >= 0 && row < static_cast<int>(blackouts_.size()))
            blackouts_.erase(blackouts_.begin() + row);
    fillBlackouts(-1);
}

void LibrarySettingsDialog::loadBlackout(int index)
{
    if (index < 0 || index >= static_cast<int>(blackouts_.size()))
        return;
    const ServiceBlackout& b = blackouts_[static_cast<std::size_t>(index)];
    plat::Control* period = control(ids::kPeriod);
    if (const int at = period->findItemData(b.dwStartPeriodType); at >= 0) {
        period->setSelection(at);
        choosePeriod(b.dwStartPeriodType);
    }
    setItemText(ids::kDay, std::to_string(b.dwStartDay));
    const SYSTEMTIME start{2000, 1, 0, 1, static_cast<WORD>(b.dwStartSeconds / 3600 % 24),
                           static_cast<WORD>(b.dwStartSeconds / 60 % 60), static_cast<WORD>(b.dwStartSeconds % 60), 0};
    control(ids::kStart)->setDate(&start);
    setItemText(ids::kDuration, std::to_string(b.dwForSeconds / 60));
}

// ---- Advanced --------------------------------------------------------------------------

void LibrarySettingsDialog::runAdvanced()
{
    if (!advanced_ || !validate())
        return;
    LONG objectType = 0;
    for (const AdvancedPage& page : kAdvancedPages)
        if (service_ == page.service)
            objectType = page.objectType;
    ServiceLib temporary;
    std::memset(static_cast<void*>(&temporary), 0, sizeof temporary);
    if (FAILED(vyxdmobj_ServiceLibCopy(&temporary, &record_)) || !copyInto(temporary)) {
        vyxdmobj_ServiceLibFree(&temporary);
        return;
    }
    // Mode 6: a network login that shows its status; a failed login shows its own error.
    if (SUCCEEDED(vyxlibmg_libraryLogin(&temporary.lib, 6, handle()))) {
        reinterpret_cast<ServiceAdvancedFunction>(advanced_)(&temporary.processes, objectType, &temporary, handle());
        vyxdmobj_ServiceProcessListCopy(&record_.processes, &temporary.processes);
        vyxlibmg_libraryLogout(&temporary.lib);
    }
    vyxdmobj_ServiceLibFree(&temporary);
}

} // namespace svmgr
