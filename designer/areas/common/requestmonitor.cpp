// designer/areas/common/requestmonitor.cpp — the request monitor of the
// print and rendition services.

#include "designer/areas/common/requestmonitor.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace cfgarea {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr LONG kCmdSetPriority = 6, kCmdSetProcessTime = 8, kCmdModify = 5;
constexpr std::size_t kServiceFlags = 504;
constexpr std::size_t kRequestDocument = 500;
// The search's parameters (the configuration search of a request kind).
constexpr std::size_t kSearchView = 1844, kSearchStatus = 1848, kSearchConfig = 1852, kSortByKey = 1920,
                      kSortByCreation = 1924, kSortByStatus = 1928, kDueOn = 1932, kDueTime = 1936;
// A queue entry.
constexpr std::size_t kEntryConfig = 0, kEntryRequestId = 65, kEntryUser = 76, kEntryCreated = 144,
                      kEntryProcessTime = 148, kEntryStatus = 152, kEntryDocument = 160;
constexpr int kKeyDelete = 0x2E, kKeyF5 = 0x74;
const LONG kPriorityOrder[] = {kReqErrored, kReqLow, kReqNormal, kReqHigh, kReqInWork, kReqInactive};

void freeObject(DmObj* o) { vyxdmobj_ObjectAllocFree(&o); }
using ObjectPtr = std::unique_ptr<DmObj, void (*)(DmObj*)>;

ObjectPtr newObject(LONG libType, LONG kind, void* argument = nullptr)
{
    DmObj* o = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&o, libType, kind, argument)))
        return {nullptr, freeObject};
    return {o, freeObject};
}

template <class T> T wordAt(const void* base, std::size_t at)
{
    T v{};
    std::memcpy(&v, static_cast<const BYTE*>(base) + at, sizeof v);
    return v;
}
template <class T> void putWord(void* base, std::size_t at, T v) { std::memcpy(static_cast<BYTE*>(base) + at, &v, sizeof v); }

HRESULT cfgCommand(DmObj* object, LONG code, ClientLib* lib)
{
    ObjectPtr cmd = newObject(lib->session.hdr.libType, vyxDmObjTypeCfgCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    putWord<LONG>(cmd.get(), kCfgCmdCode, code);
    return vyxcfgutil_cfgobjCmd(nullptr, object, reinterpret_cast<CfgCmd*>(cmd.get()), lib, {});
}

LONG stateOf(const MonitorKind& k, const void* request)
{
    return static_cast<LONG>((wordAt<DWORD>(request, k.stateOffset) >> k.stateShift) & 0xFu);
}

ObjectPtr requestRecord(const MonitorKind& k, ClientLib* lib, const std::string& requestId, const DocId& document)
{
    ObjectPtr r = newObject(lib->session.hdr.libType, k.requestKind);
    if (r) {
        vyxutil_utlSafeStrcpy(r->hdr.achShortId, sizeof r->hdr.achShortId, requestId.c_str());
        std::memcpy(reinterpret_cast<BYTE*>(r.get()) + kRequestDocument, &document, sizeof document);
    }
    return r;
}

plat::DialogTemplate monitorTemplate(const MonitorKind& k)
{
    const int b = k.firstControl;
    return {k.dialogId, k.title,
            {{b + kMnViewLabel, ControlKind::kStatic, "Show:"},
             {b + kMnViews, ControlKind::kCombo},
             {b + kMnPriorityLabel, ControlKind::kStatic, "Priority:"},
             {b + kMnPriorityFilter, ControlKind::kCombo},
             {b + kMnConfigLabel, ControlKind::kStatic, "Configuration:"},
             {b + kMnConfigFilter, ControlKind::kCombo},
             {b + kMnCountLabel, ControlKind::kStatic, "At most:"},
             {b + kMnCount, ControlKind::kEdit, "", st::kNumber},
             {b + kMnList, ControlKind::kListView, "", st::kMultiSelect},
             {b + kMnAutoRefresh, ControlKind::kCheckBox, "Refresh by itself"},
             {b + kMnIntervalLabel, ControlKind::kStatic, "Every (seconds):"},
             {b + kMnInterval, ControlKind::kEdit, "", st::kNumber},
             {b + kMnDelete, ControlKind::kButton, "Delete"},
             {b + kMnPriority, ControlKind::kButton, "Priority..."},
             {b + kMnProcessTime, ControlKind::kButton, "Time..."},
             {b + kMnDetails, ControlKind::kButton, "Details..."},
             {b + kMnSelectAll, ControlKind::kButton, "Select All"},
             {b + kMnRefresh, ControlKind::kButton, "Refresh"},
             {b + kMnStart, ControlKind::kButton, "Start Queue"},
             {b + kMnStop, ControlKind::kButton, "Stop Queue"},
             {b + kMnClose, ControlKind::kButton, "Close"}},
            0, true};
}

// The priority dialog: the states and priorities, one chosen.
class PriorityDialog : public plat::Dialog {
public:
    PriorityDialog(const MonitorKind& k, LONG preselected)
        : plat::Dialog(plat::DialogTemplate{k.priorityDialog, "Priority",
                                            {{k.firstControl + kMnPriorityList, ControlKind::kListBox},
                                             {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                             {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}},
                       areaResources()),
          list_(k.firstControl + kMnPriorityList), value_(preselected)
    {
    }
    LONG value() const { return value_; }

protected:
    bool onInitDialog() override
    {
        for (LONG v : kPriorityOrder)
            control(list_)->addItem(requestStateText(v), static_cast<DWORD>(v));
        const int at = control(list_)->findItemData(static_cast<DWORD>(value_));
        if (at >= 0)
            control(list_)->setSelection(at);
        return true;
    }
    void onOK() override
    {
        const plat::Control* c = control(list_);
        if (c->selection() < 0)
            return;
        value_ = static_cast<LONG>(c->itemData(c->selection()));
        endDialog(plat::IDOK);
    }

private:
    int list_;
    LONG value_;
};

} // namespace

std::string requestStateText(LONG state)
{
    switch (state) {
    case 0: return areaString(20023);
    case kReqErrored: return areaString(20024);
    case kReqInactive: return areaString(20026);
    case kReqInWork: return areaString(20025);
    case kReqLow: return areaString(20020);
    case kReqNormal: return areaString(20021);
    case kReqHigh: return areaString(20022);
    default: return {};
    }
}

int setRequestPriority(ClientLib* lib, const MonitorKind& k, const std::vector<std::string>& requestIds,
                       const std::vector<DocId>& documents, LONG value)
{
    int changed = 0;
    for (std::size_t i = 0; i < requestIds.size() && i < documents.size(); ++i) {
        ObjectPtr request = requestRecord(k, lib, requestIds[i], documents[i]);
        if (!request)
            continue;
        // The library clears the service's lock with the new priority: a
        // request in work would be taken up a second time.
        ObjectPtr stored = requestRecord(k, lib, requestIds[i], documents[i]);
        if (stored && SUCCEEDED(cfgCommand(stored.get(), vyxDmCfgCmdRead, lib)) && stateOf(k, stored.get()) == kReqInWork &&
            reinterpret_cast<const char*>(stored.get())[k.lockOffset] != '\0')
            continue;
        DWORD word = wordAt<DWORD>(request.get(), k.stateOffset);
        word = (word & ~(0xFu << k.stateShift)) | ((static_cast<DWORD>(value) & 0xFu) << k.stateShift);
        putWord(request.get(), k.stateOffset, word);
        if (SUCCEEDED(cfgCommand(request.get(), kCmdSetPriority, lib)))
            ++changed;
    }
    return changed;
}

// ---- Details --------------------------------------------------------------------------------

namespace {

class DetailsDialog : public plat::Dialog {
public:
    DetailsDialog(const MonitorKind& k, ClientLib* lib, const DmObj& request)
        : plat::Dialog(detailsTemplate(k), areaResources()), k_(k), lib_(lib), request_(request)
    {
    }

protected:
    bool onInitDialog() override
    {
        const BYTE* r = reinterpret_cast<const BYTE*>(&request_);
        auto text = [r](std::size_t at, std::size_t width) {
            return fieldText(reinterpret_cast<const char*>(r) + at, width);
        };
        const DocId& doc = *reinterpret_cast<const DocId*>(r + kRequestDocument);
        char id[80] = {}, version[80] = {};
        vyxdmobj_DocIdGetPart(id, sizeof id, &doc, 1);
        vyxdmobj_DocIdGetPart(version, sizeof version, &doc, 2);
        const LONG libType = lib_->session.hdr.libType;
        // A Holdfast request shows no document identity here.
        const std::string shown = libType == vyxLibTypeHoldfastMgr ? std::string()
                                  : libType == vyxLibTypeVelcorDoc ? std::string(id)
                                                                   : std::string(id) + " " + version;
        setItemText(at(kMdDocument), shown);
        setItemText(at(kMdUser), text(1144, 65));
        setItemText(at(kMdGroup), text(1209, 65));
        setItemText(at(kMdConfig), text(1274, 65));
        setItemText(at(kMdCreated), dateTimeText(wordAt<LONG>(r, k_.createdOffset)));
        setItemText(at(kMdProcess), dateTimeText(wordAt<LONG>(r, k_.processTimeOffset)));
        setItemText(at(kMdPriority), requestStateText(stateOf(k_, r)));
        setItemText(at(kMdError), text(k_.errorOffset, 256));
        setItemText(at(kMdData), text(k_.userDataOffset, 513));
        if (k_.paperOffset)
            setItemText(at(kMdPaper), text(k_.paperOffset, 65));
        if (k_.copiesOffset)
            setItemText(at(kMdCopies), std::to_string(wordAt<LONG>(r, k_.copiesOffset)));
        for (MonitorControl c : {kMdPaperLabel, kMdPaper, kMdCopiesLabel, kMdCopies})
            showControl(at(c), k_.paperOffset != 0);
        showControl(at(kMdDeclare), k_.declareBit && libType == vyxLibTypeHoldfastMgr);
        setChecked(at(kMdDeclare), (wordAt<DWORD>(r, k_.stateOffset) & k_.declareBit) ? 1 : 0);
        enableControl(at(kMdDeclare), false);
        return true;
    }

private:
    int at(MonitorControl c) const { return k_.firstControl + c; }
    static plat::DialogTemplate detailsTemplate(const MonitorKind& k)
    {
        const int b = k.firstControl;
        auto ro = [](int id) { return plat::ControlTemplate{id, ControlKind::kEdit, "", st::kReadOnly}; };
        return {k.detailsDialog, "Request Details",
                {{b + kMdDocumentLabel, ControlKind::kStatic, "Document:"}, ro(b + kMdDocument),
                 {b + kMdUserLabel, ControlKind::kStatic, "Requested by:"}, ro(b + kMdUser),
                 {b + kMdGroupLabel, ControlKind::kStatic, "Group:"}, ro(b + kMdGroup),
                 {b + kMdConfigLabel, ControlKind::kStatic, "Configuration:"}, ro(b + kMdConfig),
                 {b + kMdCreatedLabel, ControlKind::kStatic, "Created:"}, ro(b + kMdCreated),
                 {b + kMdProcessLabel, ControlKind::kStatic, "Process at:"}, ro(b + kMdProcess),
                 {b + kMdPriorityLabel, ControlKind::kStatic, "Priority:"}, ro(b + kMdPriority),
                 {b + kMdPaperLabel, ControlKind::kStatic, "Paper:"}, ro(b + kMdPaper),
                 {b + kMdCopiesLabel, ControlKind::kStatic, "Copies:"}, ro(b + kMdCopies),
                 {b + kMdErrorLabel, ControlKind::kStatic, "Last error:"}, ro(b + kMdError),
                 {b + kMdDataLabel, ControlKind::kStatic, "User data:"}, ro(b + kMdData),
                 {b + kMdDeclare, ControlKind::kCheckBox, "Declare the rendition as a record of the document"},
                 {plat::IDOK, ControlKind::kButton, "Close", st::kDefaultButton}}};
    }

    const MonitorKind& k_;
    ClientLib* lib_;
    const DmObj& request_;
};

} // namespace

void showRequestDetails(const MonitorKind& kind, ClientLib* lib, const DmObj& request, plat::HWND owner)
{
    DetailsDialog dialog(kind, lib, request);
    dialog.doModal(owner);
}

// ---- The window ----------------------------------------------------------------------------

RequestMonitor::RequestMonitor(const MonitorKind& kind, const ClientLib& lib)
    : plat::Dialog(monitorTemplate(kind), areaResources()), kind_(kind),
      timer_(*this, kind.firstControl + kMnInterval)
{
    std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
    vyxdmobj_ClientLibCopy(&lib_, &lib);
}

RequestMonitor::~RequestMonitor() { vyxdmobj_ClientLibFree(&lib_); }

bool RequestMonitor::open(const MonitorKind& kind, const ClientLib& lib, plat::HWND parent)
{
    auto* monitor = new RequestMonitor(kind, lib);
    if (!monitor->createModeless(parent)) {
        delete monitor;
        return false;
    }
    monitor->show();
    return true;
}

bool RequestMonitor::onInitDialog()
{
    // Wide enough for the row of commands and the request columns.
    move({40, 40, 1000, 480});
    const std::string text = areaString(kind_.titleText);
    const std::string name = fieldText(lib_.login.hdr.achName);
    const auto at = text.find("%1");
    setTitle(at == std::string::npos ? text : text.substr(0, at) + name + text.substr(at + 2));
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgList(&found, kind_.configKind, 1, 0, 0, nullptr, &lib_))) {
        const DWORD count = std::min<DWORD>(vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)), 500);
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count; ++i)
            control(id(kMnConfigFilter))->addItem(fieldText(entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    if (control(id(kMnConfigFilter))->itemCount() > 0)
        control(id(kMnConfigFilter))->setSelection(0);
    for (LONG v : kPriorityOrder)
        control(id(kMnPriorityFilter))->addItem(requestStateText(v), static_cast<DWORD>(v));
    control(id(kMnPriorityFilter))->setSelection(control(id(kMnPriorityFilter))->findItemData(kReqNormal));
    plat::Control* list = control(id(kMnList));
    for (UINT c = 0; c < 6; ++c)
        list->addColumn(areaString(kind_.columnTexts + c), 60);
    const LONG libType = lib_.session.hdr.libType;
    if (libType == vyxLibTypeVelcorDoc)
        list->addColumn(areaString(kind_.columnTexts + 6), 60);
    else
        for (UINT c = libType == vyxLibTypeBrixomDS ? 7 : 9; c < (libType == vyxLibTypeBrixomDS ? 9u : 11u); ++c)
            list->addColumn(areaString(kind_.columnTexts + c), 60);
    sizeColumnsToHeaders(list);
    setItemText(id(kMnCount), std::to_string(kMonitorFirstCount));
    setItemText(id(kMnInterval), std::to_string(kMonitorFirstInterval));
    for (UINT v = 0; v < 4; ++v)
        control(id(kMnViews))->addItem(areaString(kind_.viewTexts + v), v);
    control(id(kMnViews))->setSelection(0);
    showFilter();
    setAccelerators({{kKeyDelete, 0, static_cast<UINT>(id(kMnDelete))},
                     {'A', plat::kAcceleratorControl, static_cast<UINT>(id(kMnSelectAll))},
                     {kKeyF5, 0, static_cast<UINT>(id(kMnRefresh))}});
    refresh();
    return true;
}

void RequestMonitor::restartTimer() { timer_.restart(isChecked(id(kMnAutoRefresh)) == 1); }

void RequestMonitor::onTimer(UINT timer)
{
    if (!timer_.fired(timer))
        plat::Dialog::onTimer(timer);
}

// The timed refresh: only with auto refresh on, no command running, no row
// selected and the queue running.
LRESULT RequestMonitor::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != timer_.message())
        return plat::Dialog::onMessage(message, wParam, lParam);
    if (isChecked(id(kMnAutoRefresh)) == 1 && !busy_ && control(id(kMnList))->selectedItems().empty() && runs_)
        refresh();
    return 0;
}

void RequestMonitor::popupMenu()
{
    plat::Menu menu;
    for (MonitorControl c : {kMnDelete, kMnPriority, kMnProcessTime, kMnDetails, kMnRefresh, kMnSelectAll, kMnStart,
                             kMnStop}) {
        const plat::Control* button = control(id(c));
        menu.append(static_cast<UINT>(id(c)), button->text(), button->isEnabled() ? 0 : plat::MF_GRAYED);
    }
    int x = 0;
    int y = 0;
    vyxcfgutil_popupPoint(rect(), &x, &y);
    const UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, handle());
    if (chosen)
        onCommand(chosen);
}

void RequestMonitor::showFilter()
{
    const DWORD view = control(id(kMnViews))->itemData(std::max(0, control(id(kMnViews))->selection()));
    for (MonitorControl c : {kMnPriorityLabel, kMnPriorityFilter})
        showControl(id(c), view == 1);
    for (MonitorControl c : {kMnConfigLabel, kMnConfigFilter})
        showControl(id(c), view == 2);
}

bool RequestMonitor::queueRuns()
{
    LONG type = kind_.serviceType;
    ObjectPtr service = newObject(lib_.session.hdr.libType, vyxDmObjTypeServiceCfg, &type);
    if (!service || FAILED(cfgCommand(service.get(), vyxDmCfgCmdRead, &lib_)))
        return false;
    return (wordAt<DWORD>(service.get(), kServiceFlags) & 1u) != 0;
}

void RequestMonitor::refresh()
{
    if (!busy_) {
        busy_ = true;
        plat::Control* list = control(id(kMnList));
        list->clearItems();
        entries_.clear();
        const long count = monitorNumber(*this, id(kMnCount));
        setItemText(id(kMnCount), std::to_string(count));
        const plat::Control* views = control(id(kMnViews));
        const LONG view = static_cast<LONG>(views->itemData(std::max(0, views->selection())));
        const plat::Control* configs = control(id(kMnConfigFilter));
        const std::string config = configs->selection() >= 0 ? configs->itemText(configs->selection()) : std::string();
        ObjectPtr search = newObject(lib_.session.hdr.libType, vyxDmObjTypeVyxSearch);
        if (search && !(view == 2 && config.empty())) {
            auto* s = reinterpret_cast<VyxSearch*>(search.get());
            s->lSearchType = 1;
            s->lSubType = kind_.searchSelector;
            s->lObjKind = kind_.requestKind;
            s->lLimit2 = static_cast<LONG>(count);
            s->dwCriteriaFlags = static_cast<DWORD>(kind_.searchMember);
            putWord<LONG>(s, kSearchView, view);
            putWord<LONG>(s, kSortByCreation, 1);
            if (view == 1) {
                const plat::Control* p = control(id(kMnPriorityFilter));
                putWord<LONG>(s, kSearchStatus, static_cast<LONG>(p->itemData(std::max(0, p->selection()))));
                putWord<LONG>(s, kSortByKey, 1);
            } else {
                putWord<LONG>(s, kSortByStatus, 1);
            }
            if (view == 2)
                vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(s) + kSearchConfig, 65, config.c_str());
            if (view == 0) {
                putWord<LONG>(s, kDueOn, 1);
                putWord<LONG>(s, kDueTime, static_cast<LONG>(std::time(nullptr)));
            }
            utlVyxList found{};
            enable(false);
            if (SUCCEEDED(vyxcfgutil_cfgobjSearch(nullptr, &found, s, &lib_, handle()))) {
                const DWORD n = vyxutil_utlVyxListHeldCount(&found, kind_.entrySize);
                const BYTE* at = static_cast<const BYTE*>(found.pArray.get());
                for (DWORD i = 0; i < n; ++i)
                    entries_.emplace_back(at + std::size_t{i} * kind_.entrySize, at + std::size_t{i + 1} * kind_.entrySize);
            }
            if (kind_.entrySize == 980)
                vyxdmobj_PrintRequestObjectListFree(&found);
            else
                vyxdmobj_RendRequestObjectListFree(&found);
            enable(true);
            const LONG libType = lib_.session.hdr.libType;
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                const BYTE* e = entries_[i].data();
                const int row = list->addItem(std::to_string(i + 1), static_cast<DWORD>(i));
                const LONG status = wordAt<LONG>(e, kEntryStatus);
                const LONG state = status > 15 ? (status >> kind_.stateShift) & 0xF : status & 0xF;
                list->setItemText(row, 1, requestStateText(state));
                list->setItemText(row, 2, fieldText(reinterpret_cast<const char*>(e + kEntryConfig), 65));
                list->setItemText(row, 3, fieldText(reinterpret_cast<const char*>(e + kEntryUser), 65));
                list->setItemText(row, 4, dateTimeText(wordAt<LONG>(e, kEntryCreated)));
                const LONG due = wordAt<LONG>(e, kEntryProcessTime);
                const bool scheduled = kind_.scheduledBit && (static_cast<DWORD>(status) & kind_.scheduledBit);
                list->setItemText(row, 5, scheduled ? areaString(kind_.scheduledText)
                                                    : dateTimeText(due ? due : static_cast<LONG>(std::time(nullptr))));
                if (kind_.entrySize >= kEntryDocument + sizeof(DocId)) {
                    const DocId& doc = *reinterpret_cast<const DocId*>(e + kEntryDocument);
                    char part[80] = {};
                    vyxdmobj_DocIdGetPart(part, sizeof part, &doc, 1);
                    list->setItemText(row, 6, part);
                    if (libType != vyxLibTypeVelcorDoc) {
                        char version[80] = {};
                        vyxdmobj_DocIdGetPart(version, sizeof version, &doc, 2);
                        list->setItemText(row, 7, version);
                    }
                }
            }
            widenColumnsToContents(list);
        }
        busy_ = false;
    }
    updateStates();
    restartTimer();
}

void RequestMonitor::updateStates()
{
    const std::vector<int> rows = control(id(kMnList))->selectedItems();
    const bool any = !rows.empty();
    for (MonitorControl c : {kMnDelete, kMnPriority, kMnProcessTime})
        enableControl(id(c), any);
    enableControl(id(kMnDetails), rows.size() == 1);
    const bool runs = queueRuns();
    runs_ = runs;
    enableControl(id(kMnStart), !runs);
    enableControl(id(kMnStop), runs);
    enableControl(id(kMnAutoRefresh), !any && runs);
    const bool timed = !any && runs && isChecked(id(kMnAutoRefresh)) == 1;
    for (MonitorControl c : {kMnIntervalLabel, kMnInterval})
        enableControl(id(c), timed);
}

ObjectPtr RequestMonitor::requestOf(int row) const
{
    const BYTE* e = entries_[control(id(kMnList))->itemData(row)].data();
    DocId doc{};
    if (kind_.entrySize >= kEntryDocument + sizeof(DocId))
        std::memcpy(&doc, e + kEntryDocument, sizeof doc);
    return requestRecord(kind_, const_cast<ClientLib*>(&lib_), fieldText(reinterpret_cast<const char*>(e + kEntryRequestId), 11),
                         doc);
}

std::vector<std::pair<std::string, DocId>> RequestMonitor::listed() const
{
    std::vector<std::pair<std::string, DocId>> out;
    for (int row = 0; row < control(id(kMnList))->itemCount(); ++row) {
        ObjectPtr r = requestOf(row);
        out.emplace_back(fieldText(r->hdr.achShortId),
                         *reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(r.get()) + kRequestDocument));
    }
    return out;
}

void RequestMonitor::deleteSelected()
{
    if (busy_)
        return;
    busy_ = true;
    const std::vector<int> rows = control(id(kMnList))->selectedItems();
    for (int row : rows) {
        ObjectPtr request = requestOf(row);
        if (!request)
            continue;
        if (kind_.declareBit && SUCCEEDED(cfgCommand(request.get(), vyxDmCfgCmdRead, &lib_)) &&
            (wordAt<DWORD>(request.get(), kind_.stateOffset) & kind_.declareBit) &&
            plat::messageBox(handle(), areaString(41110), windowTitle(handle()),
                             plat::MB_YESNO | plat::MB_ICONWARNING | plat::MB_DEFBUTTON2) != plat::IDYES)
            continue;
        vyxcfgutil_cfgobjDelete(request.get(), &lib_, 0, handle());
    }
    busy_ = false;
    if (!rows.empty())
        refresh();
}

void RequestMonitor::changePriority()
{
    if (busy_ || control(id(kMnList))->itemCount() == 0)
        return;
    const std::vector<int> rows = control(id(kMnList))->selectedItems();
    LONG preselected = rows.empty() ? -1 : kReqNormal;
    if (rows.size() == 1) {
        const LONG status = wordAt<LONG>(entries_[control(id(kMnList))->itemData(rows.front())].data(), kEntryStatus);
        const LONG state = status > 15 ? (status >> kind_.stateShift) & 0xF : status & 0xF;
        preselected = state == kReqErrored || state == kReqInWork ? kReqNormal : state;
    }
    busy_ = true;
    PriorityDialog dialog(kind_, preselected);
    const bool chosen = dialog.doModal(handle()) == plat::IDOK;
    if (chosen) {
        std::vector<std::string> ids;
        std::vector<DocId> docs;
        for (int row : rows) {
            ObjectPtr r = requestOf(row);
            ids.push_back(fieldText(r->hdr.achShortId));
            docs.push_back(*reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(r.get()) + kRequestDocument));
        }
        setRequestPriority(&lib_, kind_, ids, docs, dialog.value());
    }
    busy_ = false;
    if (chosen)
        refresh();
}

void RequestMonitor::changeProcessTime()
{
    if (busy_ || control(id(kMnList))->itemCount() == 0)
        return;
    busy_ = true;
    LONG when = 0;
    const bool chosen = SUCCEEDED(vyxcfgutil_requestProcessTimeGet(&when, windowTitle(handle()).c_str(), handle()));
    const std::vector<int> rows = control(id(kMnList))->selectedItems();
    if (chosen)
        for (int row : rows) {
            ObjectPtr r = requestOf(row);
            putWord<LONG>(r.get(), kind_.processTimeOffset, when);
            cfgCommand(r.get(), kCmdSetProcessTime, &lib_);
        }
    busy_ = false;
    if (chosen && !rows.empty())
        refresh();
}

void RequestMonitor::showDetails()
{
    const std::vector<int> rows = control(id(kMnList))->selectedItems();
    if (rows.size() != 1)
        return;
    ObjectPtr r = requestOf(rows.front());
    if (r && SUCCEEDED(cfgCommand(r.get(), vyxDmCfgCmdRead, &lib_)))
        showRequestDetails(kind_, &lib_, *r, handle());
}

void RequestMonitor::setQueue(bool run)
{
    LONG type = kind_.serviceType;
    ObjectPtr service = newObject(lib_.session.hdr.libType, vyxDmObjTypeServiceCfg, &type);
    if (service) {
        putWord<DWORD>(service.get(), kServiceFlags, run ? 1u : 0u);
        cfgCommand(service.get(), kCmdModify, &lib_);
    }
    refresh();
}

void RequestMonitor::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        if (e.controlId == id(kMnViews)) {
            showFilter();
            return;
        }
        if (e.controlId == id(kMnList)) {
            updateStates();
            return;
        }
    }
    if (e.kind == plat::ControlEvent::kRightClicked && e.controlId == id(kMnList)) {
        popupMenu();
        return;
    }
    if (e.kind == plat::ControlEvent::kFocusLost && e.controlId == id(kMnInterval)) {
        setItemText(id(kMnInterval), std::to_string(monitorNumber(*this, id(kMnInterval))));
        restartTimer();
        return;
    }
    plat::Dialog::onEvent(e);
}

void RequestMonitor::onCommand(UINT command)
{
    const int c = static_cast<int>(command) - kind_.firstControl;
    switch (c) {
    case kMnDelete: deleteSelected(); return;
    case kMnPriority: changePriority(); return;
    case kMnProcessTime: changeProcessTime(); return;
    case kMnDetails: showDetails(); return;
    case kMnRefresh: refresh(); return;
    case kMnSelectAll:
        if (!busy_) {
            for (int i = 0; i < control(id(kMnList))->itemCount(); ++i)
                control(id(kMnList))->setItemSelected(i, true);
            updateStates();
        }
        return;
    case kMnStart: setQueue(true); return;
    case kMnStop: setQueue(false); return;
    case kMnAutoRefresh:
        updateStates();
        restartTimer();
        return;
    case kMnClose: onCancel(); return;
    default: plat::Dialog::onCommand(command);
    }
}

void RequestMonitor::onOK() { onCancel(); }

void RequestMonitor::onCancel()
{
    timer_.stop();
    endDialog(plat::IDCANCEL);
    destroy();
    delete this;
}

} // namespace cfgarea
