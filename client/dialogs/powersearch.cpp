// client/dialogs/powersearch.cpp — the power search dialog.

#include "client/dialogs/powersearch.h"

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/profileform.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxtime.h"
#include "library/cache/vyxcache.h"
#include "platform/menu.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>

namespace cldlg {

namespace {

using plat::ControlKind;
using plat::ControlRect;

constexpr UINT kHeadingLinkId = 13850;
constexpr UINT kHeadingPropertyId = 13851;
constexpr UINT kHeadingOperatorId = 13852;
constexpr UINT kHeadingValueId = 13853;
constexpr UINT kMenuTextBase = 13860;
constexpr UINT kNoPropertyMessage = 13871;
constexpr UINT kNoValueMessage = 13872;
constexpr UINT kNotAdjacentMessage = 13873;
constexpr UINT kCrossingMessage = 13874;
constexpr UINT kPowerCaption = 100;

constexpr int kPowerMinimumWidth = 714;
constexpr int kPowerMinimumHeight = 400;
constexpr int kPowerButtonWidth = 75;
constexpr int kPowerLineHeight = 23;
constexpr int kPowerLabelWidth = 70;
constexpr int kPowerEditorWidth = 240;

constexpr LONG kDataTypeText = 0;
constexpr LONG kDataTypeDate = 2;
constexpr LONG kDateOnly = 7;
constexpr LONG kTimeOnly = 8;

constexpr UINT kPowerTabFormText = 13831;
constexpr UINT kPowerTabLibraryText = 13832;
constexpr UINT kPowerTabContentText = 13833;

const SearchFrameIds kPowerFrame{kPowerStatusBar, kPowerCancel, kPowerSearch, kPowerClear, kPowerSave, kPowerSaveAs,
                                 kPowerOpen,      0,            0,            kPowerViewCombo, kPowerViewLabel,
                                 kPowerTabs};

const plat::DialogTemplate kPowerDialog{
    kPowerTemplate,
    "Power Search",
    {
        {kPowerViewLabel, ControlKind::kStatic, "View:", 0, 13815},
        {kPowerViewCombo, ControlKind::kCombo, ""},
        {kPowerTabs, ControlKind::kTab, ""},
        {kPowerList, ControlKind::kListView, "", plat::style::kMultiSelect},
        {kPowerPropertyLabel, ControlKind::kStatic, "Property:", 0, 13854},
        {kPowerProperty, ControlKind::kCombo, ""},
        {kPowerOperatorLabel, ControlKind::kStatic, "Operator:", 0, 13855},
        {kPowerOperator, ControlKind::kCombo, ""},
        {kPowerValueLabel, ControlKind::kStatic, "Value:", 0, 13856},
        {kPowerValueCombo, ControlKind::kCombo, "", plat::style::kEditableCombo | plat::style::kHidden},
        {kPowerValueEdit, ControlKind::kEdit, ""},
        {kPowerValueDate, ControlKind::kDate, "", plat::style::kShowNone | plat::style::kHidden},
        {kPowerAdd, ControlKind::kButton, "Add", 0, 13857},
        {kPowerDelete, ControlKind::kButton, "Delete", 0, 13858},
        {kPowerInsert, ControlKind::kButton, "Insert", 0, 13859},
        {kPowerClearAll, ControlKind::kButton, "Clear all", 0, 13865},
        {kPowerUp, ControlKind::kButton, "Up", 0, 13866},
        {kPowerDown, ControlKind::kButton, "Down", 0, 13867},
        {kPowerSearch, ControlKind::kButton, "Search", plat::style::kDefaultButton, 13816},
        {kPowerCancel, ControlKind::kButton, "Cancel", 0, 13817},
        {kPowerClear, ControlKind::kButton, "Clear", 0, 13818},
        {kPowerSave, ControlKind::kButton, "Save", 0, 13819},
        {kPowerSaveAs, ControlKind::kButton, "Save As...", plat::style::kHidden, 13822},
        {kPowerOpen, ControlKind::kButton, "Open...", 0, 13823},
        {kPowerStatusBar, ControlKind::kStatic, ""},
    }};

const char* const kMenuFallbacks[] = {"Add", "Insert", "Delete", "Group with \"and\"", "Group with \"or\"",
                                      "Clear all", "Up", "Down"};

std::string menuText(UINT command)
{
    return text(kMenuTextBase + command - kPowerMenuAdd, kMenuFallbacks[command - kPowerMenuAdd]);
}

} // namespace

// The library criteria of the search record, edited in place.
class PowerSearchDlg::RecordStore final : public LibraryCriteriaStore {
public:
    explicit RecordStore(PowerSearchDlg& dlg) : dlg_(dlg) {}
    bool all() const override { return (record().dwLibCriteriaFlags & kLibCriteriaAll) != 0; }
    void setAll(bool on) override { flag(kLibCriteriaAll, on); }
    bool caseInsensitive() const override { return (record().dwLibCriteriaFlags & kLibCriteriaCaseInsensitive) != 0; }
    void setCaseInsensitive(bool on) override { flag(kLibCriteriaCaseInsensitive, on); }
    FolderId* cabinets() override { return recordCabinets(record()); }
    std::string itemType(int i) const override { return recordItemType(record(), i); }
    void setItemType(int i, const std::string& name) override { setRecordItemType(record(), i, name); }

private:
    VyxSearch& record() const { return *dlg_.search; }
    void flag(DWORD bit, bool on)
    {
        record().dwLibCriteriaFlags = on ? (record().dwLibCriteriaFlags | bit) : (record().dwLibCriteriaFlags & ~bit);
    }
    PowerSearchDlg& dlg_;
};

PowerSearchDlg::PowerSearchDlg(plat::HWND parent)
    : Dialog(kPowerDialog, resources()), store_(std::make_unique<RecordStore>(*this)),
      pages_(*this, kPowerSearchPageIds)
{
    (void)parent;
    setPlacesControls(true);
    pages_.setStore(store_.get());
}

PowerSearchDlg::~PowerSearchDlg()
{
    destroy();
}

ControlRect PowerSearchDlg::clientRect() const
{
    const plat::Rect r = rect();
    return {0, 0, r.width, r.height};
}

bool PowerSearchDlg::onInitDialog()
{
    for (int i = 0; i < controlCount(); ++i)
        controlAt(i).setFont(formFont());
    readProperties();
    if (!search || vyxdmobj_DocIdIsEmpty(&savedSearchDocId(*search)))
        showControl(kPowerSaveAs, false);
    pages_.setLibrary(lib, libType());
    pages_.createControls();
    buildTabs();
    fillPropertyCombo();
    // The library criteria start at "all".
    if (const LibraryListIds* l = pages_.listIds()) {
        setChecked(l->all, 1);
        store_->setAll(true);
        if (l->caseInsensitive) {
            setChecked(l->caseInsensitive, 0);
            store_->setCaseInsensitive(false);
        }
        pages_.applyAllEntriesRule();
    }
    pages_.prepareContentCombos();
    if (plat::Control* views = control(kPowerViewCombo))
        fillViewCombo(*views, lib, nullptr, nullptr);
    plat::Rect r = rect();
    r.width = kPowerMinimumWidth;
    r.height = kPowerMinimumHeight + 40;
    move(r);
    centerOn();
    showCriteria();
    layoutAll();
    return true;
}

void PowerSearchDlg::readProperties()
{
    properties_.clear();
    if (!lib)
        return;
    utlVyxList defs{};
    vyxcache_clientReadDocPropDefList(&defs, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                      lib->session.achSOAPServerURL, libType(), 0);
    const DWORD count = vyxutil_utlVyxListHeldCount(&defs, kDmObjLargestSize);
    auto item = [&](DWORD i) -> const DocPropDef& {
        return *static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&defs, i, kDmObjLargestSize));
    };
    for (DWORD i = 0; i < count; ++i) {
        const DocPropDef& d = item(i);
        // Which of them the library offers is told by the type word.
        if (!vyxdmobj_DocPropDefIsSearchable(libType(), d.dwTypeWord, d.hdr.achName))
            continue;
        Property p;
        p.name = d.hdr.achName;
        p.display = d.achDisplayName[0] ? d.achDisplayName : d.hdr.achName;
        p.dataType = vyxdmobj_DocPropDefValueType(d);
        p.dateFormat = static_cast<LONG>((d.dwTypeWord >> kPropDefDataTypeShift) & ((1u << kPropDefDataTypeWidth) - 1u));
        properties_.push_back(p);
    }
    vyxdmobj_ObjectListFree(&defs);
}

void PowerSearchDlg::fillPropertyCombo()
{
    if (plat::Control* list = control(kPowerList)) {
        list->clearColumns();
        for (UINT id : {kHeadingLinkId, kHeadingPropertyId, kHeadingOperatorId, kHeadingValueId}) {
            static const char* const fallback[] = {"Link", "Property", "Operator", "Value"};
            const std::string heading = text(id, fallback[id - kHeadingLinkId]);
            list->addColumn(heading, std::max(60, static_cast<int>(heading.size()) * 7 + 12));
        }
    }
    showControl(kPowerValueDate, false);
    plat::Control* combo = control(kPowerProperty);
    if (!combo)
        return;
    combo->clearItems();
    for (std::size_t i = 0; i < properties_.size(); ++i)
        combo->addItem(properties_[i].display, static_cast<DWORD>(i));
    propertyChanged(false);
}

const PowerSearchDlg::Property* PowerSearchDlg::selectedProperty() const
{
    const plat::Control* combo = control(kPowerProperty);
    const int s = combo ? combo->selection() : -1;
    if (s < 0)
        return nullptr;
    const DWORD index = combo->itemData(s);
    return index < properties_.size() ? &properties_[index] : nullptr;
}

void PowerSearchDlg::propertyChanged(bool refillValues)
{
    const Property* p = selectedProperty();
    if (!p)
        return;
    const bool date = p->dataType == kDataTypeDate;
    const bool onPage = page_ == 0;
    showControl(kPowerValueCombo, onPage && libType() == vyxLibTypeBrixomDS && !date);
    showControl(kPowerValueEdit, onPage && libType() != vyxLibTypeBrixomDS && !date);
    showControl(kPowerValueDate, onPage && date);
    if (date && libType() == vyxLibTypeHoldfastMgr)
        if (plat::Control* picker = control(kPowerValueDate)) {
            picker->setStyle(plat::style::kTimeFormat, p->dateFormat == kTimeOnly);
            picker->setDateFormat(p->dateFormat == kTimeOnly ? "HH':'mm':'ss" : "MM'/'dd'/'yyyy");
        }
    if (plat::Control* ops = control(kPowerOperator)) {
        ops->clearItems();
        ops->addItem(operatorDisplay(kOperatorNone), kOperatorNone);
        for (int code : propertyOperatorCodes(p->dataType, libType()))
            ops->addItem(operatorDisplay(code), static_cast<DWORD>(code));
        ops->setSelection(-1);
    }
    if (refillValues)
        if (plat::Control* values = control(kPowerValueCombo)) {
            values->clearItems();
            DmObj* list = nullptr;
            if (lib && SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&list, libType(), vyxDmObjTypeCvlListCfg, nullptr))) {
                enable(false);
                if (vyxcache_clientReadLibPropCvlList(list, lib->session.hdr.achName,
                                                      lib->session.achClientCacheServer,
                                                      lib->session.achSOAPServerURL, vyxDmObjTypeCvlListCfg,
                                                      p->name.c_str()) == S_OK) {
                    const auto* cfg = reinterpret_cast<const CvlListCfg*>(list);
                    const DWORD n = vyxutil_utlVyxListHeldCount(&cfg->values, sizeof(plat::Slot<char>));
                    const auto* shelf = vyxutil_utlVyxListItems<plat::Slot<char>>(cfg->values);
                    for (DWORD i = 0; i < n; ++i)
                        if (const char* v = shelf[i].get(); v && *v)
                            values->addItem(v);
                }
                enable(true);
                vyxdmobj_ObjectAllocFree(&list);
            }
            values->setSelection(-1);
        }
}

bool PowerSearchDlg::buildCriterion(VyxCriteria& out)
{
    out = VyxCriteria{};
    const Property* p = selectedProperty();
    if (!p) {
        showMessage(handle(), plat::MB_ICONERROR, kPowerCaption, kNoPropertyMessage);
        return false;
    }
    CRIT_SET(out, achPropertyName, p->name);
    if (p->dataType == kDataTypeDate) {
        SYSTEMTIME picked{};
        const plat::Control* picker = control(kPowerValueDate);
        if (picker && picker->date(picked)) {
            SYSTEMTIME value{};
            char textValue[65] = {};
            if (libType() == vyxLibTypeHoldfastMgr && p->dateFormat == kDateOnly) {
                value.wYear = picked.wYear;
                value.wMonth = picked.wMonth;
                value.wDay = picked.wDay;
            } else if (libType() == vyxLibTypeHoldfastMgr && p->dateFormat == kTimeOnly) {
                value = picked;
                value.wYear = 1997;
                value.wMonth = 1;
                value.wDay = 1;
            } else {
                SYSTEMTIME local{};
                local.wYear = picked.wYear;
                local.wMonth = picked.wMonth;
                local.wDay = picked.wDay;
                vyxutil_timeGetSystemTimeFromLocalSystemTime(&value, &local);
            }
            vyxutil_timeGetVyxTimeStringFromSystemTime(textValue, sizeof textValue, &value);
            CRIT_SET(out, achValue, textValue);
        }
    } else {
        const plat::Control* box = control(libType() == vyxLibTypeBrixomDS ? kPowerValueCombo : kPowerValueEdit);
        CRIT_SET(out, achValue, box ? box->text().substr(0, 256) : std::string());
    }
    if (out.achValue[0] == '\0') {
        showMessage(handle(), plat::MB_ICONERROR, kPowerCaption, kNoValueMessage);
        return false;
    }
    const plat::Control* ops = control(kPowerOperator);
    const int s = ops ? ops->selection() : -1;
    if (s >= 0)
        CRIT_SET(out, achSearchOp, operatorText(static_cast<int>(ops->itemData(s))));
    return true;
}

// ---- the criteria list ------------------------------------------------------------------------------

void PowerSearchDlg::add()
{
    VyxCriteria row;
    if (!buildCriterion(row))
        return;
    CriteriaRows rows = criteriaOf(search->criteria);
    powerAdd(rows, row);
    replaceCriteria(search->criteria, rows);
    showCriteria();
}

void PowerSearchDlg::insert()
{
    const plat::Control* list = control(kPowerList);
    const std::vector<int> selected = list ? list->selectedItems() : std::vector<int>{};
    if (selected.empty() || search->criteria.dwNumInList == 0) {
        add();
        return;
    }
    VyxCriteria row;
    if (!buildCriterion(row))
        return;
    CriteriaRows rows = criteriaOf(search->criteria);
    powerInsert(rows, *std::min_element(selected.begin(), selected.end()), row);
    replaceCriteria(search->criteria, rows);
    showCriteria();
}

void PowerSearchDlg::remove()
{
    if (search->criteria.dwNumInList == 0)
        return;
    CriteriaRows rows = criteriaOf(search->criteria);
    powerDelete(rows, control(kPowerList)->selectedItems());
    replaceCriteria(search->criteria, rows);
    showCriteria();
}

void PowerSearchDlg::moveRow(int direction)
{
    plat::Control* list = control(kPowerList);
    const int from = list ? list->selection() : -1;
    CriteriaRows rows = criteriaOf(search->criteria);
    const int to = powerMove(rows, from, direction);
    if (to < 0)
        return;
    replaceCriteria(search->criteria, rows);
    showCriteria();
    list->setSelection(to);
}

void PowerSearchDlg::group(const char* link)
{
    CriteriaRows rows = criteriaOf(search->criteria);
    switch (powerGroup(rows, control(kPowerList)->selectedItems(), link)) {
    case GroupResult::kNotAdjacent: showMessage(handle(), plat::MB_ICONERROR, kPowerCaption, kNotAdjacentMessage); return;
    case GroupResult::kCrossing: showMessage(handle(), plat::MB_ICONERROR, kPowerCaption, kCrossingMessage); return;
    case GroupResult::kDone: break;
    }
    replaceCriteria(search->criteria, rows);
    showCriteria();
}

std::string PowerSearchDlg::valueShown(const VyxCriteria& row) const
{
    const Property* p = nullptr;
    for (const Property& q : properties_)
        if (q.name == row.achPropertyName)
            p = &q;
    if (!p || p->dataType != kDataTypeDate)
        return row.achValue;
    SYSTEMTIME when{};
    if (vyxutil_timeGetSystemTimeFromVyxTimeString(&when, row.achValue) != S_OK)
        return row.achValue;
    char shown[128] = {};
    const bool holdfast = libType() == vyxLibTypeHoldfastMgr;
    if (holdfast && p->dateFormat == kTimeOnly)
        vyxutil_timeFormatDateTimeStringFromSystemTime(shown, sizeof shown, nullptr, nullptr, 0, 1, 0, &when, 0);
    else
        vyxutil_timeFormatDateTimeStringFromSystemTime(shown, sizeof shown, nullptr, nullptr, 1, 0, 0, &when,
                                                       holdfast && p->dateFormat == kDateOnly ? 0 : 1);
    return shown;
}

void PowerSearchDlg::showCriteria()
{
    if (!search)
        return;
    CriteriaRows rows = criteriaOf(search->criteria);
    powerBalance(rows);
    replaceCriteria(search->criteria, rows);
    plat::Control* list = control(kPowerList);
    if (!list)
        return;
    list->clearItems();
    const std::vector<std::string> links = powerLinkColumn(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int at = list->addItem(links[i]);
        std::string property = rows[i].achPropertyName;
        for (const Property& p : properties_)
            if (p.name == property)
                property = p.display;
        list->setItemText(at, 1, property);
        list->setItemText(at, 2, operatorDisplay(operatorCode(rows[i].achSearchOp, kOperatorNone)));
        list->setItemText(at, 3, valueShown(rows[i]));
    }
    // Every column as wide as the larger of its heading and its content.
    for (int c = 0; c < list->columnCount(); ++c) {
        std::size_t widest = list->column(c)->text.size();
        for (int r = 0; r < list->itemCount(); ++r)
            widest = std::max(widest, list->itemText(r, c).size());
        list->setColumnWidth(c, static_cast<int>(widest) * 7 + 12);
    }
}

std::vector<UINT> PowerSearchDlg::menuCommands() const
{
    const plat::Control* list = control(kPowerList);
    const std::size_t selected = list ? list->selectedItems().size() : 0;
    std::vector<UINT> entries;
    if (selected == 0)
        entries = {kPowerMenuAdd};
    else if (selected == 1)
        entries = {kPowerMenuAdd, kPowerMenuInsert, kPowerMenuDelete, kPowerMenuUp, kPowerMenuDown};
    else
        entries = {kPowerMenuGroupAnd, kPowerMenuGroupOr, 0, kPowerMenuAdd, kPowerMenuDelete};
    entries.push_back(0);
    entries.push_back(kPowerMenuClearAll);
    return entries;
}

void PowerSearchDlg::runMenuCommand(UINT command)
{
    switch (command) {
    case kPowerMenuAdd: add(); break;
    case kPowerMenuInsert: insert(); break;
    case kPowerMenuDelete: remove(); break;
    case kPowerMenuGroupAnd: group("and"); break;
    case kPowerMenuGroupOr: group("or"); break;
    case kPowerMenuClearAll:
        if (plat::Control* list = control(kPowerList))
            list->clearItems();
        vyxdmobj_VyxQueryCriteriaListFree(&search->criteria);
        break;
    case kPowerMenuUp: moveRow(-1); break;
    case kPowerMenuDown: moveRow(+1); break;
    default: break;
    }
}

// ---- pages and layout ---------------------------------------------------------------------------------

void PowerSearchDlg::buildTabs()
{
    plat::Control* tabs = control(kPowerTabs);
    if (!tabs)
        return;
    tabs->clearItems();
    tabs->addItem(text(kPowerTabFormText, "Search form"), 0);
    tabs->addItem(text(kPowerTabContentText, "Content"), 1);
    if (libType() == vyxLibTypeVelcorDoc || libType() == vyxLibTypeHoldfastMgr)
        tabs->addItem(text(kPowerTabLibraryText, "Library criteria"), 2);
    tabs->setSelection(0);
    lastTab_ = -1;
    showPage();
}

void PowerSearchDlg::showPage()
{
    plat::Control* tabs = control(kPowerTabs);
    const int selected = tabs ? tabs->selection() : -1;
    page_ = selected >= 0 ? static_cast<int>(tabs->itemData(selected)) : 0;
    lastTab_ = selected;
    for (int id = kPowerList; id <= kPowerDown; ++id)
        if (control(id))
            showControl(id, page_ == 0);
    if (page_ == 0) {
        const Property* p = selectedProperty();
        const bool date = p && p->dataType == kDataTypeDate;
        showControl(kPowerValueCombo, libType() == vyxLibTypeBrixomDS && !date);
        showControl(kPowerValueEdit, libType() != vyxLibTypeBrixomDS && !date);
        showControl(kPowerValueDate, date);
    }
    pages_.showPage(1, page_ == 1);
    pages_.showPage(2, page_ == 2);
    if (page_ == 2) {
        pages_.refreshLibrary(false, nullptr);
    }
    layoutAll();
}

void PowerSearchDlg::layoutAll()
{
    if (inLayout_)
        return;
    inLayout_ = true;
    const ControlRect page = layoutSearchFrame(*this, kPowerFrame, clientRect());
    if (page_ == 0)
        layoutCriteriaPage(page);
    else if (page_ == 1)
        pages_.layoutContent(page);
    else
        pages_.layoutLibrary(page);
    inLayout_ = false;
}

void PowerSearchDlg::layoutCriteriaPage(const ControlRect& page)
{
    auto put = [&](int id, const ControlRect& r) {
        if (plat::Control* c = control(id))
            c->setPlacement(r);
    };
    const int w = kPowerButtonWidth;
    const int h = kPowerLineHeight;
    const ControlRect down{page.right - w, page.bottom - h, page.right, page.bottom};
    const ControlRect up{down.left - 4 - w, down.top, down.left - 4, down.bottom};
    const ControlRect clearAll{down.left, down.top - 4 - h, down.right, down.top - 4};
    const ControlRect insertRect{up.left, clearAll.top, up.right, clearAll.bottom};
    const ControlRect del{down.left, clearAll.top - 4 - h, down.right, clearAll.top - 4};
    const ControlRect addRect{up.left, del.top, up.right, del.bottom};
    put(kPowerDown, down);
    put(kPowerUp, up);
    put(kPowerClearAll, clearAll);
    put(kPowerInsert, insertRect);
    put(kPowerDelete, del);
    put(kPowerAdd, addRect);
    put(kPowerList, {page.left, page.top, page.right, addRect.top - 4});
    int top = addRect.top;
    const int labelRight = page.left + kPowerLabelWidth;
    const int fieldRight = std::min(labelRight + 4 + kPowerEditorWidth, addRect.left - 8);
    for (auto [label, field] : {std::pair{kPowerPropertyLabel, kPowerProperty}, {kPowerOperatorLabel, kPowerOperator},
                                {kPowerValueLabel, kPowerValueEdit}}) {
        put(label, {page.left, top + 4, labelRight, top + 4 + 13});
        put(field, {labelRight + 4, top, fieldRight, top + h});
        top += h + 4;
    }
    const ControlRect value = *control(kPowerValueEdit)->placement();
    put(kPowerValueCombo, value);
    put(kPowerValueDate, value);
}

void PowerSearchDlg::onSize(int width, int height)
{
    if (exists() && isVisible() && (width < kPowerMinimumWidth || height < kPowerMinimumHeight)) {
        plat::Rect r = rect();
        r.width = std::max(width, kPowerMinimumWidth);
        r.height = std::max(height, kPowerMinimumHeight);
        Window::move(r);
        return;
    }
    layoutAll();
}

// ---- commands ------------------------------------------------------------------------------------------

void PowerSearchDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPowerTabs) {
        if (e.item != lastTab_)
            showPage();
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPowerProperty) {
        propertyChanged(true);
        return;
    }
    if (e.kind == plat::ControlEvent::kDoubleClicked && e.controlId == kPowerList) {
        plat::Menu menu;
        for (UINT command : menuCommands()) {
            if (command == 0)
                menu.appendSeparator();
            else
                menu.append(command, menuText(command));
        }
        const plat::Rect r = rect();
        const UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD | plat::TPM_RIGHTBUTTON, r.x, r.y, handle());
        if (chosen)
            runMenuCommand(chosen);
        return;
    }
    if (e.kind == plat::ControlEvent::kClicked && pages_.onClicked(e.controlId))
        return;
    Dialog::onEvent(e);
}

void PowerSearchDlg::onCommand(UINT id)
{
    switch (id) {
    case kPowerSearch: onOK(); return;
    case kPowerCancel: onCancel(); return;
    case kPowerClear: clearAll(); return;
    case kPowerSave: save(false); return;
    case kPowerSaveAs: save(true); return;
    case kPowerOpen: open(); return;
    case kPowerAdd: runMenuCommand(kPowerMenuAdd); return;
    case kPowerInsert: runMenuCommand(kPowerMenuInsert); return;
    case kPowerDelete: runMenuCommand(kPowerMenuDelete); return;
    case kPowerClearAll: runMenuCommand(kPowerMenuClearAll); return;
    case kPowerUp: runMenuCommand(kPowerMenuUp); return;
    case kPowerDown: runMenuCommand(kPowerMenuDown); return;
    default: Dialog::onCommand(id);
    }
}

void PowerSearchDlg::onOK()
{
    if (collect())
        endDialog(plat::IDOK);
}

void PowerSearchDlg::onCancel()
{
    endDialog(plat::IDCANCEL);
}

bool PowerSearchDlg::collect()
{
    plat::Control* views = control(kPowerViewCombo);
    if (!search || !views || views->selection() < 0)
        return false;
    char* viewName = textAt(search, kVyxSearchViewName);
    const std::string resolved = resolveViewName(views->itemText(views->selection()), lib);
    if (!resolved.empty())
        copyText(viewName, 65, resolved.c_str());
    if (viewName[0] == '\0')
        return false;
    pages_.collectContent(*search);
    if (search->criteria.dwNumInList == 0 && search->contents.dwNumInList == 0)
        return false;
    clearLastLinks(search->contents);
    clearLastLinks(search->criteria);
    if (const LibraryListIds* l = pages_.listIds()) {
        store_->setAll(isChecked(l->all) != 0);
        if (libType() == vyxLibTypeVelcorDoc) {
            const FolderId& first = store_->cabinets()[0];
            if (first.achRepositoryId[0] == '\0' && first.achLocalId[0] == '\0')
                store_->setAll(true);
        } else {
            if (store_->itemType(0).empty())
                store_->setAll(true);
            store_->setCaseInsensitive(isChecked(l->caseInsensitive) != 0);
        }
    }
    return true;
}

void PowerSearchDlg::clearAll()
{
    vyxdmobj_VyxQueryCriteriaListFree(&search->criteria);
    vyxdmobj_VyxQueryCriteriaListFree(&search->contents);
    showCriteria();
    pages_.clearContent();
    pages_.clearLibraryList();
}

void PowerSearchDlg::fillFromSearch()
{
    showCriteria();
    pages_.refreshLibrary(true, nullptr);
    pages_.fillContent(*search);
    const std::string display = viewDisplayName(textAt(search, kVyxSearchViewName), lib);
    if (plat::Control* views = control(kPowerViewCombo); views && !display.empty())
        views->setSelection(views->findItemText(display));
}

void PowerSearchDlg::save(bool asNew)
{
    if (!collect())
        return;
    if (!asNew) {
        runSearchAction(search, 2, handle(), lib, nullptr);
        return;
    }
    const DocId setAside = savedSearchDocId(*search);
    std::memset(static_cast<void*>(&savedSearchDocId(*search)), 0, sizeof(DocId));
    DocId returned{};
    if (!runSearchAction(search, 2, handle(), lib, &returned)) {
        savedSearchDocId(*search) = setAside;
        return;
    }
    if (!vyxdmobj_DocIdIsEmpty(&returned))
        savedSearchDocId(*search) = returned;
    else if (vyxdmobj_DocIdIsEmpty(&savedSearchDocId(*search)))
        savedSearchDocId(*search) = setAside;
}

void PowerSearchDlg::open()
{
    clearAll();
    if (!openSavedSearch(search, handle()))
        return;
    fillFromSearch();
    showControl(kPowerSaveAs, !vyxdmobj_DocIdIsEmpty(&savedSearchDocId(*search)));
    layoutAll();
}

} // namespace cldlg

using namespace cldlg;

LONG vyxclientdlg_cmdPowerSearchProcess(VyxSearch* search, DmCmd* cmd, ClientLib* lib, plat::HWND parent)
{
    DmObj* own = nullptr;
    try {
        if (!parent)
            parent = plat::activeWindow();
        if (!search) {
            if (FAILED(vyxdmobj_ObjectAllocInitialize(&own, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeVyxSearch,
                                                      nullptr)))
                return E_FAIL;
            search = reinterpret_cast<VyxSearch*>(own);
        }
        int result = 0;
        {
            PowerSearchDlg dlg(parent);
            dlg.search = search;
            dlg.cmd = cmd;
            dlg.lib = lib;
            result = dlg.doModal(parent);
        }
        if (own) {
            vyxdmobj_VyxQueryCriteriaListFree(&search->criteria);
            vyxdmobj_VyxQueryCriteriaListFree(&search->contents);
            vyxdmobj_ObjectAllocFree(&own);
        }
        return result == plat::IDOK ? S_OK : E_FAIL;
    } catch (...) {
        if (own)
            vyxdmobj_ObjectAllocFree(&own);
        return E_FAIL;
    }
}
