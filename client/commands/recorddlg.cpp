// client/commands/recorddlg.cpp — the record declaration (command 65): one
// row per document with its records class, the declaration mode the class
// prescribes and, for mode 1, the file-plan location the user chooses;
// Declare sends command 65 to the library in groups (mode 0 together, mode 2
// together, mode 1 per location) and shows each document's result.

#include "client/commands/recordscmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <algorithm>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr LONG kDeclareAsRecordsCmd = 65;
constexpr std::size_t kCmdLocation = 3836;
constexpr std::size_t kLocationSecond = 257;
constexpr std::size_t kLocationEnd = 516;
constexpr std::size_t kLocationDefault = 528;

constexpr UINT kDeclareErrorCaption = 4703;
constexpr UINT kRecordsOffText = 4704;
constexpr UINT kClassText = 4719;
constexpr UINT kStartText = 4720;
constexpr UINT kModeZeroText = 4721;
constexpr UINT kModeTwoText = 4722;
constexpr UINT kModeOneText = 4723;
constexpr UINT kNoLocationText = 4730;
constexpr UINT kResultHeading = 4750;
constexpr UINT kModeHeading = 4751;
constexpr UINT kLocationHeading = 4752;
constexpr UINT kLocationNameHeading = 4765;
constexpr UINT kLocationSecondHeading = 4766;

constexpr int kResultColumn = 0;
constexpr int kModeColumn = 1;
constexpr int kLocationColumn = 2;
constexpr int kDocColumn = 3;

UINT resultText(const DeclarationRow& r)
{
    if (r.mode == 1 && r.chosen < 0)
        return 4758;
    return r.result == kRowNotSent ? 4757 : r.result == 0 ? 4759 : 4760;
}

UINT modeText(LONG mode)
{
    switch (mode) {
    case 0: return 4753;
    case 1: return 4755;
    case 2: return 4754;
    default: return 4756;
    }
}

std::string locationText(const DeclarationRow& r)
{
    if (r.mode == 0)
        return rscText(4761);
    if (r.mode == 2)
        return rscText(4762);
    if (r.mode == 1 && r.chosen >= 0) {
        const FilePlanLocation& l = r.locations[static_cast<std::size_t>(r.chosen)];
        return rscText(4763, {l.name.c_str(), l.second.c_str()});
    }
    return rscText(4764);
}

bool sameLocation(const FilePlanLocation& a, const FilePlanLocation& b)
{
    return equalsIgnoringCase(a.name, b.name) && equalsIgnoringCase(a.second, b.second);
}

} // namespace

namespace clcmd {

std::vector<FilePlanLocation> filePlanLocations(const DmObj* classCfg)
{
    std::vector<FilePlanLocation> out;
    for (int i = 0; classCfg && i < kMaxLocations; ++i) {
        const BYTE* entry = reinterpret_cast<const BYTE*>(classCfg) + kClassLocations + kLocationSize * i;
        if (static_cast<LONG>(wordAt(entry, kLocationEnd)) == -1)
            break;
        FilePlanLocation l;
        l.name = fieldText(entry, 0, 257);
        l.second = fieldText(entry, kLocationSecond, 259);
        l.isDefault = wordAt(entry, kLocationDefault) != 0;
        l.entry.assign(entry, entry + kLocationSize);
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<std::vector<std::size_t>> declarationGroups(const std::vector<DeclarationRow>& rows)
{
    std::vector<std::vector<std::size_t>> groups;
    std::vector<bool> taken(rows.size(), false);
    const auto ready = [&](std::size_t i) {
        return rows[i].mode == 1 && rows[i].result == kRowNotSent && rows[i].chosen >= 0 && !taken[i];
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!ready(i))
            continue;
        const FilePlanLocation& here = rows[i].locations[static_cast<std::size_t>(rows[i].chosen)];
        std::vector<std::size_t> group{i};
        taken[i] = true;
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (ready(j) && sameLocation(here, rows[j].locations[static_cast<std::size_t>(rows[j].chosen)])) {
                group.push_back(j);
                taken[j] = true;
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

const plat::DialogTemplate& declareTemplate()
{
    static const plat::DialogTemplate tpl{
        kDeclareDialog,
        "Declare as Records",
        {
            {kDeclareDocs, ControlKind::kListView, {}, style::kMultiSelect},
            {kDeclareLocationLabel, ControlKind::kStatic, "File-plan location:", style::kHidden},
            {kDeclareLocations, ControlKind::kListView, {}, style::kHidden},
            {kDeclareUseLocation, ControlKind::kButton, "Use Location", style::kHidden},
            {kDeclareDeclare, ControlKind::kButton, "Declare", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

RecordDeclarationDialog::RecordDeclarationDialog(std::vector<DeclarationRow> rows, DmCmd* cmd, ClientLib* lib)
    : Dialog(declareTemplate(), resources()), rows_(std::move(rows)), cmd_(cmd), lib_(lib)
{
    if (cmd_)
        menu_ = fieldText(cmd_, kCmdContextMenu, 65);
}

bool RecordDeclarationDialog::onInitDialog()
{
    centerOn(owner());
    bringToTop();
    plat::Control* list = control(kDeclareDocs);
    list->addColumn(rscText(kResultHeading), 75);
    list->addColumn(rscText(kModeHeading), 100);
    list->addColumn(rscText(kLocationHeading), 150);
    list->addColumn("Document", 100);
    list->addColumn("File", 120);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        list->addItem({}, static_cast<DWORD>(i));
        drawRow(static_cast<int>(i));
    }
    plat::Control* locations = control(kDeclareLocations);
    locations->addColumn(rscText(kLocationNameHeading), 150);
    locations->addColumn(rscText(kLocationSecondHeading), 150);
    return true;
}

void RecordDeclarationDialog::drawRow(int row)
{
    const DeclarationRow& r = rows_[static_cast<std::size_t>(row)];
    plat::Control* list = control(kDeclareDocs);
    list->setItemText(row, kResultColumn, rscText(resultText(r)));
    list->setItemText(row, kModeColumn, rscText(modeText(r.mode)));
    list->setItemText(row, kLocationColumn, locationText(r));
    list->setItemText(row, kDocColumn, fieldText(&r.doc, r.doc.lLibType == vyxLibTypeBrixomDS ? 472 : 468, 65));
    list->setItemText(row, kDocColumn + 1, fieldText(&r.doc, offsetof(DocId, achFileName), kPathSize));
}

void RecordDeclarationDialog::selectionChanged()
{
    const std::vector<int> selected = control(kDeclareDocs)->selectedItems();
    const bool show = selected.size() == 1 && rows_[static_cast<std::size_t>(selected[0])].mode == 1;
    if (show) {
        const DeclarationRow& r = rows_[static_cast<std::size_t>(selected[0])];
        plat::Control* locations = control(kDeclareLocations);
        locations->clearItems();
        int pick = r.chosen;
        for (std::size_t i = 0; i < r.locations.size(); ++i) {
            const int item = locations->addItem(r.locations[i].name, static_cast<DWORD>(i));
            locations->setItemText(item, 1, r.locations[i].second);
            if (pick < 0 && r.locations[i].isDefault)
                pick = static_cast<int>(i);
        }
        if (pick >= 0)
            locations->setSelection(pick);
    }
    for (int id : {kDeclareLocationLabel, kDeclareLocations, kDeclareUseLocation})
        showControl(id, show);
}

void RecordDeclarationDialog::useLocation()
{
    const std::vector<int> selected = control(kDeclareDocs)->selectedItems();
    const std::vector<int> chosen = control(kDeclareLocations)->selectedItems();
    if (selected.size() != 1 || chosen.size() != 1)
        return;
    rows_[static_cast<std::size_t>(selected[0])].chosen = chosen[0];
    drawRow(selected[0]);
}

HRESULT RecordDeclarationDialog::send(const std::vector<std::size_t>& rows, DWORD word0,
                                      const FilePlanLocation* location)
{
    CommandRecord cmd(libraryType(lib_), kDeclareAsRecordsCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    if (cmd_)
        setWordAt(cmd.get(), kCmdFlags, cmdFlags(cmd_));
    setWordAt(cmd.get(), kCmdData1, word0);
    setWordAt(cmd.get(), kCmdData2, 0);
    if (location)
        std::memcpy(textAt(cmd.get(), kCmdLocation), location->entry.data(), kLocationSize);
    utlVyxList docs{};
    for (std::size_t i : rows)
        vyxdmobj_DocIdListAddObject(&docs, &rows_[i].doc);
    calls.push_back(rows);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&docs, cmd.get(), nullptr, 1, handle(), lib_);
    const auto* back = static_cast<const DocId*>(docs.pArray.get());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        LONG status = back && k < docs.dwNumInList ? static_cast<LONG>(wordAt(&back[k], kDocStatus)) : hr;
        // A call that failed as a whole fails each of its documents; a row
        // that was sent never reads as not sent again.
        if ((status == 0 && hr != S_OK) || status == kRowNotSent)
            status = hr != S_OK ? hr : E_FAIL;
        rows_[rows[k]].result = status;
    }
    vyxdmobj_DocIdListFree(&docs);
    return hr;
}

void RecordDeclarationDialog::declare()
{
    UtlWaitCursor wait;
    LONG opened = 0;
    const HWND window = handle();
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kStartText);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusToTop, 0, 0);
    const auto finish = [&] {
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
        for (std::size_t i = 0; i < rows_.size(); ++i)
            drawRow(static_cast<int>(i));
    };
    if (std::any_of(rows_.begin(), rows_.end(), [](const DeclarationRow& r) { return r.mode == 1 && r.chosen < 0; })) {
        finish();
        vyxdmmsg_dialogsDisplayError(window, resources(), 0, kDeclareErrorCaption, kNoLocationText);
        return;
    }
    calls.clear();
    for (const auto& [mode, text] : {std::pair<LONG, UINT>{0, kModeZeroText}, {2, kModeTwoText}}) {
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].mode == mode && rows_[i].result == kRowNotSent)
                rows.push_back(i);
        if (rows.empty())
            continue;
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, text);
        if (send(rows, static_cast<DWORD>(mode), nullptr) != S_OK) {
            finish();
            return;
        }
    }
    for (const std::vector<std::size_t>& group : declarationGroups(rows_)) {
        const DeclarationRow& first = rows_[group.front()];
        const FilePlanLocation& location = first.locations[static_cast<std::size_t>(first.chosen)];
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kModeOneText,
                                         location.name.c_str(), location.second.c_str());
        if (send(group, 1, &location) != S_OK)
            break;
    }
    finish();
    endDialog(plat::IDOK);
}

void RecordDeclarationDialog::onEvent(const plat::ControlEvent& event)
{
    using E = plat::ControlEvent;
    if (event.controlId == kDeclareDocs && event.kind == E::kSelectionChanged) {
        selectionChanged();
        return;
    }
    if (event.controlId == kDeclareDocs && event.kind == E::kRightClicked) {
        const std::vector<int> selected = control(kDeclareDocs)->selectedItems();
        if (selected.empty() || menu_.empty())
            return;
        utlVyxList chosen{};
        for (int row : selected)
            vyxdmobj_DocIdListAddObject(&chosen, &rows_[static_cast<std::size_t>(row)].doc);
        const VyxPoint point{rect().x, rect().y};
        vyxDmDialogPopupMenu(&point, menu_.c_str(), 62, &chosen, handle(), lib_);
        vyxdmobj_DocIdListFree(&chosen);
        return;
    }
    Dialog::onEvent(event);
}

void RecordDeclarationDialog::onCommand(UINT id)
{
    switch (id) {
    case kDeclareUseLocation: useLocation(); break;
    case kDeclareDeclare: declare(); break;
    default: Dialog::onCommand(id);
    }
}

} // namespace clcmd

HRESULT vyxdeclareDORcmd_cmdDeclareAsRecords(utlVyxList* /*refresh*/, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                             ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxdeclareDORcmd_cmdDeclareAsRecords");
    if (!lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    ObjectRecord libraryCfg(libraryType(lib), vyxDmObjTypeLibCfg);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!libraryCfg || !client ||
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), client.get(), lib, nullptr) != S_OK)
        return E_FAIL;
    if (!recordsManagementOn(libraryCfg.get())) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kDeclareErrorCaption, kRecordsOffText);
        return E_FAIL;
    }
    std::vector<DeclarationRow> rows;
    {
        UtlWaitCursor wait;
        LONG opened = 0;
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kStartText);
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusToTop, 0, 0);
        ObjectRecord classCfg(libraryType(lib), vyxDmObjTypeClassCfg);
        const auto* ids = docIds ? static_cast<const DocId*>(docIds->pArray.get()) : nullptr;
        for (DWORD i = 0; ids && classCfg && i < docIds->dwNumInList; ++i) {
            DeclarationRow row;
            row.doc = ids[i];
            vyxdmobj_ObjectInitialize(classCfg.get(), libraryType(lib), vyxDmObjTypeClassCfg, nullptr);
            if (vyxdeclareDORcmd_recordsClassRead(&row.doc, libraryCfg.get(), classCfg.get(), window, lib) == S_OK) {
                row.className = fieldText(classCfg.get()->hdr.achName, 0, 65);
                row.mode = static_cast<LONG>(wordAt(classCfg.get(), kClassDeclareMode));
                row.locations = filePlanLocations(classCfg.get());
            }
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kClassText,
                                             row.className.c_str());
            if (row.mode == 1 && row.locations.size() == 1)
                row.chosen = 0;
            rows.push_back(std::move(row));
        }
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    }
    RecordDeclarationDialog dialog(std::move(rows), cmd, lib);
    dialog.doModal(window);
    return E_FAIL;
}
