// client/commands/rendercmd.cpp — four small document commands: rename (34)
// gives a document a new name; render (35) queues a rendition request (kind
// 26) per document under a rendition configuration, now or at a scheduled
// time; purge cache (7) deletes the library's client cache files; the
// pass-through commands (228, 232) hand a filled command record straight to
// the library.

#include "client/commands/rendercmd.h"

#include "client/commands/printcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <algorithm>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr LONG kRenameCmd = 34;
constexpr LONG kRenderCmd = 35;
constexpr LONG kCheckoutCmd = 11;
constexpr DWORD kQuietFlag = 1u << 13;
constexpr UINT kRenameStatusText = 8156;
constexpr UINT kEmptyNameText = 0x4A02;   // message 0x80044A02 of the language library
constexpr UINT kRenameCaption = 2050;
constexpr UINT kRenderStatusText = 5200;  // 5200, 5201, 5202
constexpr UINT kRenderHeading = 5100;
constexpr UINT kRenderPriorityText = 5110;   // 5110, 5111, 5112 for 4, 5, 6
constexpr UINT kNoVersionText = 8223;

// Rendition configuration (kind 25) fields.
constexpr std::size_t kRcPriority = 508;
constexpr std::size_t kRcWord = 512;
constexpr std::size_t kRcOffered = 9160;
constexpr int kMinuteRange = 10000;
constexpr int kDayRange = 10000;

bool quiet(const DmCmd* cmd) noexcept { return (cmdFlags(cmd) & kQuietFlag) != 0; }

struct RenderBatch {
    const DmObj* request;
    DmCmd* cmd;
    LONG libType;
};

// The command carries the request, as a kind-26 record of the library's type.
void loadRendition(const RenderBatch& b)
{
    DmObj* area = reinterpret_cast<DmObj*>(textAt(b.cmd, kCmdData1));
    std::memcpy(area, b.request, kRendReqSize);
    area->hdr.objType = vyxDmObjTypeRendRequest;
    area->hdr.libType = b.libType;
    setWordAt(b.cmd, kCmdRenderAfterRequest, 0);
}

void reloadRendition(utlVyxList*, void* context) { loadRendition(*static_cast<const RenderBatch*>(context)); }

HRESULT renderBatches(DWORD* processed, utlVyxList* docs, const DmObj* request, DmCmd* cmd, HWND parent,
                      ClientLib* lib)
{
    cmd->cmdId = kRenderCmd;
    RenderBatch batch{request, cmd, libraryType(lib)};
    loadRendition(batch);
    return vyxutilcmd_multidocProcessDocumentCmd(docs, cmd, parent, lib, kRenderStatusText, quiet(cmd) ? 0 : 1,
                                                 reloadRendition, &batch, processed);
}

} // namespace

namespace clcmd {

// ---- Rename ---------------------------------------------------------------------------------

const plat::DialogTemplate& renameDocTemplate()
{
    static const plat::DialogTemplate tpl{
        kRenameDocDialog,
        "Rename Document",
        {
            {1102, ControlKind::kStatic, "Current name:"},
            {kRenameDocCurrent, ControlKind::kEdit, {}, style::kReadOnly},
            {1104, ControlKind::kStatic, "New name:"},
            {kRenameDocNew, ControlKind::kEdit},
            {kRenameDocOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

RenameDocDialog::RenameDocDialog(const DocId* docId, DmCmd* cmd)
    : Dialog(renameDocTemplate(), resources()), docId_(docId), cmd_(cmd)
{
}

bool RenameDocDialog::onInitDialog()
{
    centerOn(owner());
    setItemText(kRenameDocCurrent, fieldText(docId_, offsetof(DocId, achFileName), kPathSize));
    control(kRenameDocNew)->setTextLimit(static_cast<int>(kPathSize - 1));
    setFocus(kRenameDocNew);
    return false;
}

void RenameDocDialog::onCommand(UINT id)
{
    if (id != kRenameDocOk && id != plat::IDOK) {
        Dialog::onCommand(id);
        return;
    }
    const std::string name = itemText(kRenameDocNew).substr(0, kPathSize - 1);
    if (name.empty()) {
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONEXCLAMATION, kRenameCaption, kEmptyNameText);
        return;
    }
    setFieldText(cmd_, kCmdData1, kPathSize, name);
    endDialog(plat::IDOK);
}

// ---- Render --------------------------------------------------------------------------------------

const plat::DialogTemplate& renderTemplate()
{
    static const plat::DialogTemplate tpl{
        kRenderDialog,
        "Render",
        {
            {kRenderConfigs, ControlKind::kListView},
            {5104, ControlKind::kStatic, "Priority:"},
            {kRenderPriority, ControlKind::kCombo},
            {kRenderNow, ControlKind::kRadio, "Render as soon as possible", style::kGroup},
            {kRenderLater, ControlKind::kRadio, "Render later"},
            {kRenderTime, ControlKind::kEdit, {}, style::kReadOnly},
            {kRenderMinutes, ControlKind::kSpin},
            {kRenderDate, ControlKind::kEdit, {}, style::kReadOnly},
            {kRenderDays, ControlKind::kSpin},
            {kRenderResults, ControlKind::kListView},
            {kRenderRender, ControlKind::kButton, "Render", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

RenderDialog::RenderDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib)
    : Dialog(renderTemplate(), resources()), docs_(docIds), cmd_(cmd), lib_(lib),
      cfg_(libraryType(lib), vyxDmObjTypeRenditionCfg), request_(libraryType(lib), vyxDmObjTypeRendRequest)
{
    created = std::time(nullptr);
}

bool RenderDialog::onInitDialog()
{
    centerOn(owner());
    control(kRenderConfigs)->addColumn(rscText(kRenderHeading), 60);
    std::vector<UINT> headings;
    switch (libraryType(lib_)) {
    case vyxLibTypeBrixomDS: headings = {5101, 5102, 5103}; break;
    case vyxLibTypeVelcorDoc: headings = {5105, 5106}; break;
    default: headings = {5107, 5108}; break;
    }
    for (UINT h : headings) {
        const std::string text = rscText(h);
        control(kRenderResults)->addColumn(text, static_cast<int>(text.size()) * 8 + 16);
    }
    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, keys.library, keys.cacheMachine, keys.soapUrl,
                                       vyxDmObjTypeRenditionCfg);
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    enableControl(kRenderRender, false);
    setChecked(kRenderNow, 1);
    for (int id = kRenderTime; id <= kRenderDays; ++id)
        enableControl(id, false);
    fillPriorities();
    plat::Control* list = control(kRenderConfigs);
    for (DWORD i = 0; entries && cfg_ && i < names.dwNumInList; ++i) {
        const std::string name = fieldText(entries[i].hdr.achName, 0, 65);
        if (vyxcache_clientReadObject(cfg_.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                      vyxDmObjTypeRenditionCfg, name.c_str()) != S_OK)
            continue;
        if (static_cast<LONG>(wordAt(cfg_.get(), kRcOffered)) < 16)
            list->addItem(name);
    }
    vyxdmobj_PartialObjectListFree(&names);
    control(kRenderMinutes)->setRange(-kMinuteRange, kMinuteRange);
    control(kRenderMinutes)->setValue(0);
    control(kRenderDays)->setRange(0, kDayRange);
    control(kRenderDays)->setValue(0);
    showTimes();
    // The first configuration offered is chosen at once (the only one, or
    // the first of several), so that Render works without a click first.
    if (list->itemCount() > 0) {
        list->setSelection(0);
        configChosen();
    }
    return true;
}

void RenderDialog::fillPriorities()
{
    const DWORD word = chosen_ ? wordAt(cfg_.get(), kRcPriority) : 0;
    const PriorityChoices choices = priorityChoices(word);
    plat::Control* combo = control(kRenderPriority);
    combo->clearItems();
    for (int p : choices.priorities) {
        const int item =
            combo->addItem(rscText(kRenderPriorityText + static_cast<UINT>(p - 4)), static_cast<DWORD>(p));
        if (p == choices.selected)
            combo->setSelection(item);
    }
    enableControl(kRenderPriority, choices.open);
}

void RenderDialog::configChosen()
{
    const plat::Control* list = control(kRenderConfigs);
    const int row = list->selection();
    const CacheKeys keys = cacheKeys(lib_);
    chosen_ = row >= 0 && cfg_ &&
              vyxcache_clientReadObject(cfg_.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                        vyxDmObjTypeRenditionCfg, list->itemText(row).c_str()) == S_OK;
    enableControl(kRenderRender, chosen_);
    fillPriorities();
    if (!chosen_)
        return;
    const bool schedule = (wordAt(cfg_.get(), kRcWord) & 0x8) != 0;
    for (int id : {kRenderLater, kRenderMinutes, kRenderDays})
        enableControl(id, schedule && (id == kRenderLater || isChecked(kRenderLater)));
    if (!schedule && isChecked(kRenderLater)) {
        setChecked(kRenderLater, 0);
        setChecked(kRenderNow, 1);
        for (int id = kRenderTime; id <= kRenderDays; ++id)
            enableControl(id, false);
    }
    control(kRenderMinutes)->setValue(0);
    control(kRenderDays)->setValue(0);
    minuteOffset_ = 0;
    dayOffset_ = 0;
    showTimes();
}

void RenderDialog::showTimes()
{
    setItemText(kRenderTime, localTimeText(created + minuteOffset_));
    setItemText(kRenderDate, localDateText(created + dayOffset_));
}

void RenderDialog::onEvent(const plat::ControlEvent& event)
{
    using E = plat::ControlEvent;
    if (event.controlId == kRenderConfigs && event.kind == E::kSelectionChanged) {
        configChosen();
        return;
    }
    if (event.controlId == kRenderConfigs && event.kind == E::kDoubleClicked) {
        render();
        return;
    }
    if (event.kind == E::kValueChanged && (event.controlId == kRenderMinutes || event.controlId == kRenderDays)) {
        const int value = control(event.controlId)->value();
        if (event.controlId == kRenderMinutes)
            minuteOffset_ = value * 60;
        else
            dayOffset_ = value * 86400;
        showTimes();
        return;
    }
    Dialog::onEvent(event);
}

void RenderDialog::onCommand(UINT id)
{
    switch (id) {
    case kRenderNow:
    case kRenderLater:
        for (int c = kRenderTime; c <= kRenderDays; ++c)
            enableControl(c, isChecked(kRenderLater) != 0);
        break;
    case kRenderRender: render(); break;
    default: Dialog::onCommand(id);
    }
}

void RenderDialog::render()
{
    if (!chosen_ || control(kRenderConfigs)->selection() < 0 || !request_)
        return;
    DmObj* req = request_.get();
    vyxdmobj_ObjectInitialize(req, libraryType(lib_), vyxDmObjTypeRendRequest, nullptr);
    setFieldText(req, kRendReqCfgName, 65, fieldText(cfg_.get()->hdr.achName, 0, 65));
    const plat::Control* combo = control(kRenderPriority);
    DWORD options = combo->selection() >= 0 ? (combo->itemData(combo->selection()) & 0xF) : 5;
    if (wordAt(cfg_.get(), kRcWord) & 0x7)
        options |= 0x10;
    setWordAt(req, kRendReqOptions, options);
    const std::time_t when = isChecked(kRenderLater) ? created + minuteOffset_ + dayOffset_ : 0;
    setWordAt(req, kRendReqTime, static_cast<DWORD>(when));

    DWORD processed = 0;
    renderBatches(&processed, docs_, req, cmd_, handle(), lib_);
    plat::Control* results = control(kRenderResults);
    const auto* ids = docs_ ? static_cast<const DocId*>(docs_->pArray.get()) : nullptr;
    const bool brixom = libraryType(lib_) == vyxLibTypeBrixomDS;
    for (DWORD i = 0; ids && i < processed && i < docs_->dwNumInList; ++i) {
        char status[512] = {};
        vyxutilcmd_cmdGetReturnStatusStringForDocId(status, sizeof status, &ids[i]);
        std::string text;
        if (brixom) {
            std::string version = fieldText(&ids[i], 482, 10);
            text = documentName(ids[i]) + " " + (version.empty() ? rscText(kNoVersionText) : version);
        } else {
            text = documentName(ids[i]);
        }
        addResultRow(results, {text, status}, handle());
    }
}

} // namespace clcmd

// ---- The commands ----------------------------------------------------------------------------------

HRESULT vyxrenamecmd_cmdRename(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxrenamecmd_cmdRename");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    if (isInteractive(cmd)) {
        RenameDocDialog dialog(docId, cmd);
        if (dialog.doModal(window) != plat::IDOK)
            return E_FAIL;
    }
    cmd->cmdId = kRenameCmd;
    std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);
    if (fieldText(cmd, kCmdData1, kPathSize).empty())
        return E_FAIL;
    const BOOL messages = quiet(cmd) ? 0 : 1;
    if (const HRESULT hr = vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, docId, nullptr, kCheckoutCmd, lib,
                                                            messages, window);
        hr != S_OK)
        return hr;
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kRenameStatusText);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, messages, window, lib);
    if (refresh)
        vyxdmobj_DocIdListAddObject(refresh, docId);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

HRESULT vyxrendercmd_cmdRender(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxrendercmd_cmdRender");
    if (!lib || !cmd || !docIds || docIds->dwNumInList == 0)
        return E_FAIL;
    if (isInteractive(cmd)) {
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
        RenderDialog dialog(docIds, cmd, lib);
        dialog.doModal(ownerOr(parent));
        return S_OK;
    }
    ObjectRecord request(libraryType(lib), vyxDmObjTypeRendRequest);
    if (!request)
        return E_OUTOFMEMORY;
    std::memcpy(request.get(), textAt(cmd, kCmdData1), kRendReqSize);
    return renderBatches(nullptr, docIds, request.get(), cmd, parent, lib);
}

HRESULT vyxcachecmd_cmdPurgeCache(HWND /*parent*/, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxcachecmd_cmdPurgeCache");
    if (!lib)
        return E_FAIL;
    const CacheKeys keys = cacheKeys(lib);
    return vyxcache_clientPurgeLibraryCache(keys.library, keys.cacheMachine, keys.soapUrl);
}

HRESULT vyxpassthroughcmd_cmdPassThrough(DmCmd* cmd, VARIANT* extra, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxpassthroughcmd_cmdPassThrough");
    if (!cmd || !lib)
        return E_FAIL;
    return vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, extra, 1, ownerOr(parent), lib);
}
