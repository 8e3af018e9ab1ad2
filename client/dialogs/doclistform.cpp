// client/dialogs/doclistform.cpp — the document-list form.

#include "client/dialogs/doclistform.h"

#include "client/dialogs/libraryfields.h"
#include "client/dialogs/newdocform.h"
#include "client/dialogs/searchrules.h"
#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "platform/menu.h"
#include "platform/variant.h"
#include "platform/winuser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace cldlg {

namespace {

using plat::ControlKind;
using plat::ControlRect;

constexpr UINT kVersionColumnText = 13635;
constexpr UINT kTooManyRowsMessage = 13645;
constexpr UINT kNothingChangedMessage = 13646;
constexpr UINT kDocListCaption = 100;
constexpr int kDocListMinWidth = 600;
constexpr int kDocListMinHeight = 300;
constexpr int kDocListLine = 23;
constexpr int kDocListButton = 75;
// A list column as wide as a text of so many characters, 60 pixels at least.
constexpr int kDocListMinColumn = 60;
int fittedColumnWidth(std::size_t characters)
{
    return std::max(kDocListMinColumn, static_cast<int>(std::min<std::size_t>(characters, 200)) * 7 + 12);
}
constexpr std::size_t kCmdDocsPerCall = 836;
constexpr std::size_t kCmdArgument = 3828;   // history: versions; view: 1
constexpr std::size_t kCmdHistoryView = kCmdArgument + 4;   // history: the view its rows are read in
static_assert(kCmdHistoryView + viewsettings::kSize <= offsetof(DmCmd, errorDesc));
constexpr const char* kFixedViewName = "<Fixed View>";

// The context menu's table: option bit, command, and who gets it.
enum class Offer { kSingleRow, kAlways, kTypeTwo, kTypeOne };
struct MenuOption {
    DWORD bit;
    LONG command;
    Offer offer;
    int group;   // a separator follows groups 0 to 2 when they have entries
};
constexpr MenuOption kMenuOptions[] = {
    {0x0008, 42, Offer::kSingleRow, 0}, {0x0010, 13, Offer::kSingleRow, 0}, {0x0020, 30, Offer::kSingleRow, 0},
    {0x0001, 65, Offer::kSingleRow, 1}, {0x0002, 72, Offer::kSingleRow, 1}, {0x0004, 73, Offer::kSingleRow, 1},
    {0x0040, 47, Offer::kAlways, 2},    {0x0080, 45, Offer::kAlways, 2},    {0x0100, 44, Offer::kAlways, 3},
    {0x0200, 49, Offer::kAlways, 3},    {0x0800, 48, Offer::kTypeTwo, 3},   {0x1000, 61, Offer::kTypeTwo, 3},
    {0x0400, 18, Offer::kTypeOne, 3},
};

constexpr int kSingleRowCommands[] = {13, 30, 42};

const plat::DialogTemplate kDocListDialog{
    kDocListTemplate,
    "Version History",
    {
        {kDocListList, ControlKind::kListView, "", plat::style::kMultiSelect},
        {kDocListView, ControlKind::kButton, "View", 0, 13731},
        {kDocListCopy, ControlKind::kButton, "Copy", 0, 13732},
        {kDocListProperties, ControlKind::kButton, "Properties", 0, 13733},
        {kDocListReport, ControlKind::kButton, "Report", 0, 13734},
        // The row below the list in the order it reads, which Tab follows:
        // the count and its arrows before the Refresh that reads them.
        {kDocListCountLabel, ControlKind::kStatic, "Versions:", 0, 13736},
        {kDocListCount, ControlKind::kEdit, "", plat::style::kNumber},
        {kDocListCountSpin, ControlKind::kSpin, ""},
        {kDocListSearch, ControlKind::kButton, "Refresh", 0, 13735},
        {kDocListClose, ControlKind::kButton, "Close", 0, 13737},
    }};

} // namespace

std::vector<DocListMenuEntry> docListMenuEntries(DWORD options, LONG libType, int selectedRows)
{
    std::vector<DocListMenuEntry> entries;
    int group = 0;
    bool groupHasEntries = false;
    for (const MenuOption& o : kMenuOptions) {
        if (o.group != group) {
            if (groupHasEntries && group <= 2)
                entries.push_back({0, true});
            group = o.group;
            groupHasEntries = false;
        }
        if (!(options & o.bit))
            continue;
        if ((o.offer == Offer::kTypeTwo && libType != vyxLibTypeBrixomDS) ||
            (o.offer == Offer::kTypeOne && libType != vyxLibTypeVelcorDoc))
            continue;
        entries.push_back({o.command, o.offer != Offer::kSingleRow || selectedRows <= 1});
        groupHasEntries = true;
    }
    return entries;
}

int docListVersionCount(const std::string& textIn)
{
    const int n = std::atoi(textIn.c_str());
    return n > 0 ? n : kDocListDefaultCount;
}

DocListForm::DocListForm(plat::HWND parent) : Dialog(kDocListDialog, resources())
{
    (void)parent;
    setPlacesControls(true);
    vyxdmobj_ObjectAllocInitialize(&action_, vyxLibTypeNone, vyxDmObjTypeActionCfg, nullptr);
    // The list's functions run for the form's whole life.
    clientCommands_ = loadClientCommands();
}

DocListForm::~DocListForm()
{
    destroy();
    body_.clear();
    if (clientCommands_) {
        if (const auto release = QAN_MODULE_FUNCTION(clientCommands_, vyxdoclistview_Free))
            release(nullptr);
        plat::unloadModule(clientCommands_);
    }
    vyxdmobj_DocSearchResultsFree(&versions_);
    vyxdmobj_ObjectAllocFree(&profile_);
    vyxdmobj_ObjectAllocFree(&action_);
}

void DocListForm::setRows(const std::vector<DocId>& ids)
{
    rowIds_ = ids;
    plat::Control* list = control(kDocListList);
    if (!list)
        return;
    list->clearItems();
    for (std::size_t i = 0; i < ids.size(); ++i)
        list->addItem(std::to_string(i + 1));
}

bool DocListForm::onInitDialog()
{
    FormDef& def = action().form;
    if (docId)
        filterDefinitionsByItemType(def, lib, docId->achDisplay2);
    vyxdmobj_ObjectAllocInitialize(&profile_, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeDocProfile, nullptr);
    if (profile_ && lib) {
        vyxcache_clientCreateBlankDocProfile(profile_, 0, lib);
        vyxdmobj_DocProfileSetReadOnlyFlag(profile_, 0);
    }
    if (def.achTitle[0])
        setTitle(std::string(def.achTitle, strnlen(def.achTitle, sizeof def.achTitle)));
    if (def.achCancelCaption[0])
        setItemText(kDocListClose, std::string(def.achCancelCaption, strnlen(def.achCancelCaption, sizeof def.achCancelCaption)));
    if (plat::Control* spin = control(kDocListCountSpin)) {
        // One step beyond each limit reaches the handler, which wraps it.
        spin->setRange(0, kDocListMaxCount + 1);
        spin->setValue(kDocListDefaultCount);
    }
    setItemText(kDocListCount, std::to_string(kDocListDefaultCount));
    if (def.dwWindowFlags & 1)
        addControl(plat::ControlTemplate(kDocListStatusBar, ControlKind::kStatic, ""));
    if (def.dwBodyFlags & 1)
        addControl(plat::ControlTemplate(kDocListGroupBox, ControlKind::kStatic,
                                         std::string(def.achBodyCaption, strnlen(def.achBodyCaption, sizeof def.achBodyCaption)),
                                         plat::style::kGroupBox));
    for (int i = 0; i < kBodyFieldCount; ++i) {
        PropertyEntry& d = def.aBodyFields[i];
        if (d.lType != kFieldLabel && d.achName[0] == '\0')
            break;
        std::unique_ptr<FormField> f = FormField::create(*this, d, kFirstBodyId + kFieldIdStep * i, profile_);
        if (!f)
            break;
        body_.push_back(std::move(f));
    }
    for (int i = 0; i < controlCount(); ++i)
        controlAt(i).setFont(formFont());
    if (plat::Control* list = control(kDocListList)) {
        auto fitted = [](const std::string& heading) { return fittedColumnWidth(heading.size()); };
        const std::string first = text(kVersionColumnText, "Version");
        list->addColumn(first, fitted(first));
        for (auto& f : body_) {
            if (f->attributeName()[0] == '\0')
                continue;
            const std::string heading = f->definition().achText[0] ? f->definition().achText : f->attributeName();
            list->addColumn(heading, fitted(heading));
        }
    }
    plat::Rect r = rect();
    r.width = static_cast<int>(std::max<unsigned>(kDocListMinWidth, static_cast<unsigned>(def.lWidth)));
    r.height = static_cast<int>(std::max<unsigned>(kDocListMinHeight, static_cast<unsigned>(def.lHeight)));
    move(r);
    layoutAll();
    if (docId)
        search();
    centerOn();
    return true;
}

void DocListForm::search()
{
    if (!profile_ || !control(kDocListList))
        return;
    if (clientCommands_)
        if (const auto clear = QAN_MODULE_FUNCTION(clientCommands_, vyxdoclistview_ClearResults))
            clear(nullptr);
    DmObj* command = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&command, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeDmCmd, nullptr)))
        return;
    auto* c = reinterpret_cast<DmCmd*>(command);
    c->cmdId = commandId;
    DWORD flags = fieldAt<DWORD>(c, kCmdFlags);
    flags = (flags & ~(0x20u | 0x700u | 0x1cu)) | 0x1000u | 0x40u | 0x80u | 0x01u;
    setFieldAt(c, kCmdFlags, flags);
    setFieldAt<LONG>(c, kCmdArgument, docListVersionCount(itemText(kDocListCount)));
    writeHistoryView(c);
    utlVyxList ids{};
    if (docId)
        vyxdmobj_DocIdListAddObject(&ids, docId);
    plat::Variant results;
    HRESULT ran = E_FAIL;
    if (clientCommands_)
        if (const auto process = QAN_MODULE_FUNCTION(clientCommands_, vyxmaincmd_cmdProcess))
            ran = process(&ids, c, &results, handle(), lib);
    vyxdmobj_DocIdListFree(&ids);
    vyxdmobj_ObjectAllocFree(&command);
    if (ran == S_OK)
        showVersions(&results);
    std::vector<LinkObject> links = readValueListLinks(lib, docId ? docId->achDisplay2 : "", action().hdr.achName);
    std::vector<std::unique_ptr<FormField>> none;
    attachValueListLinks(links, none, body_);
    for (auto& f : body_) {
        f->setLibraryType(profile_->hdr.libType);
        f->bind(profile_);
    }
    if (ran == S_OK)
        selectOpenedVersion();
}

// The version a document id names, by its library type.
static std::string versionOf(const DocId& id)
{
    const auto text = [](const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); };
    switch (id.lLibType) {
    case vyxLibTypeVelcorDoc: return text(id.id.velcor.achVersion, sizeof id.id.velcor.achVersion);
    case vyxLibTypeBrixomDS: return text(id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId);
    case vyxLibTypeHoldfastMgr: return text(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion);
    default: return {};
    }
}

// The view the versions are read in: the fixed view of the form's columns,
// a property for each named body field, in their order. The library names
// each column of its answer as its property definition shows the property.
void DocListForm::writeHistoryView(DmCmd* command)
{
    columnNames_.clear();
    for (const auto& f : body_)
        if (f->attributeName()[0])
            columnNames_.emplace_back(f->attributeName());
    const auto build = clientCommands_ ? QAN_MODULE_FUNCTION(clientCommands_, vyxsearchcmd_SearchViewGetFromViewCfg)
                                       : nullptr;
    DmObj* object = nullptr;
    if (!build || FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib ? lib->session.hdr.libType : 0,
                                                        vyxDmObjTypeViewCfg, nullptr)))
        return;
    auto* fixed = reinterpret_cast<ViewCfg*>(object);
    std::strncpy(fixed->hdr.achName, kFixedViewName, sizeof fixed->hdr.achName - 1);
    fixed->lValue1 = 1;
    fixed->lValue2 = 200;
    fixed->lValue3 = 1000;
    fixed->lValue4 = 100;
    const std::size_t count = std::min(columnNames_.size(), kViewTextCount);
    for (std::size_t i = 0; i < count; ++i)
        std::strncpy(fixed->achTexts[i], columnNames_[i].c_str(), sizeof fixed->achTexts[i] - 1);
    fixed->lTextCount = static_cast<LONG>(count);
    BYTE* view = reinterpret_cast<BYTE*>(command) + kCmdHistoryView;
    if (build(view, object, nullptr, handle(), 1, 1, lib) == S_OK) {
        const DWORD shown = std::min<DWORD>(fieldAt<DWORD>(command, kCmdHistoryView + viewsettings::kDisplayList),
                                            static_cast<DWORD>(count));
        for (DWORD i = 0; i < shown; ++i) {
            const char* name =
                reinterpret_cast<const char*>(view + viewsettings::kDisplayList + 4 + i * viewsettings::kDisplayEntrySize);
            if (name[0])
                columnNames_[i].assign(name, strnlen(name, viewsettings::kDisplayNameSize));
        }
    }
    vyxdmobj_ObjectAllocFree(&object);
}

// The versions the history answered, a row each: the version, then the
// value of each named body field's property. Each column of the answer is
// described by the name the view gave it (the library's name for the
// property, else the property's own).
void DocListForm::showVersions(const plat::VARIANT* answer)
{
    vyxdmobj_DocSearchResultsFree(&versions_);
    versions_ = DocSearchResults{};
    resultRows_.clear();
    if (vyxdmobj_DocSearchResultsCreateFromVariant(&versions_, answer) != S_OK) {
        setRows({});
        return;
    }
    std::vector<DocId> ids;
    for (DWORD row = 0; row < versions_.dwNumRows; ++row) {
        DocId id{};
        if (vyxdmobj_DocIdGetFromDocSearchResults(&id, &versions_, row) == S_OK) {
            ids.push_back(id);
            resultRows_.push_back(row);
        }
    }
    setRows(ids);
    plat::Control* list = control(kDocListList);
    std::vector<int> columnOfField;
    std::size_t named = 0;
    for (const auto& f : body_) {
        if (!f->attributeName()[0])
            continue;
        const std::string shownAs = named < columnNames_.size() ? columnNames_[named] : std::string();
        ++named;
        int found = -1;
        for (DWORD p = 0; p < versions_.dwNumPropColumns && found < 0; ++p) {
            char description[kSearchColumnDescSize + 1] = {};
            std::memcpy(description, versions_.achPropColumns + p * kSearchColumnDescSize, kSearchColumnDescSize);
            if (plat::equalsIgnoringCase(description, f->attributeName()) ||
                (!shownAs.empty() && plat::equalsIgnoringCase(description, shownAs.c_str())))
                found = static_cast<int>(p);
        }
        columnOfField.push_back(found);
    }
    // Times show in the user's date and time formats, as the desktop's lists
    // show them, not as the library stores them.
    std::array<char, kColumnLayoutSize> layout{};
    std::memcpy(layout.data() + kColumnLayoutDatePicture, settings.achDateFormat,
                strnlen(settings.achDateFormat, kColumnLayoutPictureSize - 1));
    std::memcpy(layout.data() + kColumnLayoutTimePicture, settings.achTimeFormat,
                strnlen(settings.achTimeFormat, kColumnLayoutPictureSize - 1));
    std::vector<std::size_t> longest(columnOfField.size(), 0);
    for (std::size_t row = 0; list && row < ids.size(); ++row) {
        list->setItemText(static_cast<int>(row), 0, versionOf(ids[row]));
        for (std::size_t c = 0; c < columnOfField.size(); ++c) {
            const char* text = nullptr;
            if (columnOfField[c] >= 0 &&
                vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, resultRows_[row],
                                                           static_cast<DWORD>(columnOfField[c]), 1, &versions_,
                                                           layout.data()) == S_OK &&
                text) {
                list->setItemText(static_cast<int>(row), static_cast<int>(c + 1), text);
                longest[c] = std::max(longest[c], std::strlen(text));
            }
        }
    }
    // A column widens to show its longest value whole, up to a third of the list.
    const plat::ControlRect* place = list ? list->placement() : nullptr;
    const int widest = std::max(kDocListMinColumn, place ? (place->right - place->left) / 3 : 0);
    for (std::size_t c = 0; list && c < longest.size(); ++c)
        if (const plat::Control::Column* column = list->column(static_cast<int>(c + 1)))
            if (const int wanted = std::min(widest, fittedColumnWidth(longest[c])); wanted > column->width)
                list->setColumnWidth(static_cast<int>(c + 1), wanted);
}

// The fields above the list show the first selected version's properties.
void DocListForm::showSelectedVersion()
{
    const plat::Control* list = control(kDocListList);
    if (!list || !profile_)
        return;
    const std::vector<int> selected = list->selectedItems();
    if (selected.empty() || selected.front() < 0 || static_cast<std::size_t>(selected.front()) >= resultRows_.size())
        return;
    if (vyxdmobj_DocProfileFillFromSearchResultDoc(profile_, &versions_,
                                                   resultRows_[static_cast<std::size_t>(selected.front())]) != S_OK)
        return;
    for (auto& f : body_) {
        f->bind(profile_);
        f->setValue(nullptr);
    }
}

// The form opens on the version the person asked the history of (else the
// first row), selected, so that the fields above the list show its title and
// file name at once rather than blank labels until a row is clicked.
void DocListForm::selectOpenedVersion()
{
    plat::Control* list = control(kDocListList);
    if (!list || rowIds_.empty() || !list->selectedItems().empty())
        return;
    const std::string opened = docId ? versionOf(*docId) : std::string();
    int row = 0;
    for (std::size_t i = 0; !opened.empty() && i < rowIds_.size(); ++i)
        if (versionOf(rowIds_[i]) == opened) {
            row = static_cast<int>(i);
            break;
        }
    list->setSelection(row);
    showSelectedVersion();
}

std::vector<DocId> DocListForm::selectedIds() const
{
    std::vector<DocId> ids;
    const plat::Control* list = control(kDocListList);
    if (!list)
        return ids;
    for (int row : list->selectedItems()) {
        if (row < 0 || row >= static_cast<int>(rowIds_.size()))
            break;   // a row that is not a plain document row ends the collection
        ids.push_back(rowIds_[static_cast<std::size_t>(row)]);
    }
    return ids;
}

HRESULT DocListForm::runOnSelection(LONG command)
{
    const std::vector<DocId> ids = selectedIds();
    if (ids.empty())
        return S_OK;
    if (ids.size() > 1 && std::find(std::begin(kSingleRowCommands), std::end(kSingleRowCommands), command) !=
                              std::end(kSingleRowCommands)) {
        showMessage(handle(), plat::MB_ICONSTOP, kDocListCaption, kTooManyRowsMessage);
        return S_OK;
    }
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeDmCmd, nullptr)))
        return E_FAIL;
    auto* c = reinterpret_cast<DmCmd*>(object);
    c->cmdId = command;
    DWORD flags = fieldAt<DWORD>(c, kCmdFlags);
    flags = (flags & ~(0x700u | 0x0cu)) | 0x20u | 0x01u | 0x02u | 0x800u | 0x1000u | 0x40u | 0x80u | 0x10u;
    setFieldAt(c, kCmdFlags, flags);
    setFieldAt<LONG>(c, kCmdDocsPerCall, static_cast<LONG>(ids.size()));
    HRESULT result = S_OK;
    if (command == 30) {
        for (auto& f : body_)
            f->apply(true);
        if (vyxdmobj_DocProfileIsApplyFlagSetForAnyAttr(profile_) != 1) {
            showMessage(handle(), plat::MB_ICONINFORMATION, kDocListCaption, kNothingChangedMessage);
            vyxdmobj_ObjectAllocFree(&object);
            return E_FAIL;
        }
        DmObj* copy = nullptr;
        vyxdmobj_ObjectAllocInitialize(&copy, profile_->hdr.libType, vyxDmObjTypeDocProfile, nullptr);
        if (copy)
            vyxdmobj_DocProfileUpdateFromProfile(copy, profile_, 1);
        c->pProfile = plat::Slot<DmObj>::adopt(copy);
        setFieldAt(c, kCmdFlags, fieldAt<DWORD>(c, kCmdFlags) & ~0x20u);
        setFieldAt(c, kCmdActionWord, fieldAt<DWORD>(c, kCmdActionWord) & ~(1u << 8));
    }
    if (command == 42)
        setFieldAt<LONG>(c, kCmdArgument, 1);
    utlVyxList list{};
    for (const DocId& id : ids)
        vyxdmobj_DocIdListAddObject(&list, &id);
    if (clientCommands_)
        if (const auto process = QAN_MODULE_FUNCTION(clientCommands_, vyxmaincmd_cmdProcess))
            result = process(&list, c, nullptr, handle(), lib);
    if (command == 30 && c->pProfile.get())
        vyxdmobj_DocProfileUpdateFromProfile(profile_, c->pProfile.get(), 1);
    vyxdmobj_DocIdListFree(&list);
    vyxdmobj_ObjectAllocFree(&object);
    return result;
}

void DocListForm::fieldChanged(FormField& sender, int senderKind)
{
    for (auto& f : body_)
        if (f.get() != &sender)
            f->onFieldChanged(sender, senderKind);
}

HRESULT DocListForm::applyAll(bool skipRequired)
{
    for (auto& f : body_)
        if (HRESULT hr = f->apply(skipRequired); hr != S_OK)
            return hr;
    return S_OK;
}

// ---- layout and events ---------------------------------------------------------------------------

void DocListForm::layoutAll()
{
    const plat::Rect r = rect();
    const ControlRect c{0, 0, r.width, r.height};
    int bottom = c.bottom;
    if (plat::Control* bar = control(kDocListStatusBar)) {
        bottom -= 20;
        bar->setPlacement({c.left, bottom, c.right, c.bottom});
    }
    const int buttonsTop = bottom - 4 - kDocListLine;
    auto put = [&](int id, const ControlRect& rect) {
        if (plat::Control* ctl = control(id))
            ctl->setPlacement(rect);
    };
    int left = c.left + 4;
    for (int id : {kDocListView, kDocListCopy, kDocListProperties, kDocListReport}) {
        put(id, {left, buttonsTop, left + kDocListButton, buttonsTop + kDocListLine});
        left += kDocListButton + 4;
    }
    put(kDocListClose, {c.right - 4 - kDocListButton, buttonsTop, c.right - 4, buttonsTop + kDocListLine});
    const int searchLeft = c.right - 8 - 2 * kDocListButton;
    put(kDocListSearch, {searchLeft, buttonsTop, searchLeft + kDocListButton, buttonsTop + kDocListLine});
    put(kDocListCountSpin, {searchLeft - 22, buttonsTop, searchLeft - 4, buttonsTop + kDocListLine});
    // At the 600-pixel minimum the label ends the row beside the Report button.
    put(kDocListCount, {searchLeft - 62, buttonsTop, searchLeft - 24, buttonsTop + kDocListLine});
    put(kDocListCountLabel, {searchLeft - 120, buttonsTop + 5, searchLeft - 64, buttonsTop + 18});
    // The fields above, the list below them.
    const LONG columns = std::max<LONG>(1, std::min<LONG>(action().form.lBodyColumns, kSearchMaxColumns));
    std::vector<SearchGridField> grid;
    for (auto& f : body_)
        grid.push_back({std::max<int>(1, f->rows()), f->kind() == kFieldList || f->kind() == kFieldCombo, false});
    int fieldsBottom = c.top + 4;
    if (!grid.empty()) {
        const ControlRect area{c.left + 8, c.top + (control(kDocListGroupBox) ? 20 : 8), c.right - 8, buttonsTop - 120};
        const SearchGrid placed = layoutSearchGrid(area, static_cast<int>(columns), grid, 1);
        for (std::size_t i = 0; i < body_.size(); ++i) {
            const SearchGridPlace& p = placed.places[i];
            ControlRect value = p.value;
            value.right = p.label.right;
            if (grid[i].combo)
                value.bottom -= 200;
            body_[i]->place(p.label, value);
            body_[i]->show(p.visible, p.visible);
            if (p.visible)
                fieldsBottom = std::max(fieldsBottom, value.bottom + 4);
        }
        put(kDocListGroupBox, {c.left + 4, c.top + 4, c.right - 4, fieldsBottom + 4});
        fieldsBottom += 8;
    }
    put(kDocListList, {c.left + 4, fieldsBottom, c.right - 4, buttonsTop - 8});
}

void DocListForm::onSize(int, int)
{
    layoutAll();
}

void DocListForm::storeWindowSize()
{
    const plat::Rect r = rect();
    action().form.lWidth = r.width;
    action().form.lHeight = r.height;
}

void DocListForm::onContextMenu(int x, int y)
{
    const plat::Control* list = control(kDocListList);
    const int selected = list ? static_cast<int>(list->selectedItems().size()) : 0;
    if (!docId || selected == 0)
        return;
    plat::Menu menu;
    for (const DocListMenuEntry& e : docListMenuEntries(options[2], lib ? lib->session.hdr.libType : 0, selected)) {
        if (e.command == 0) {
            menu.appendSeparator();
            continue;
        }
        char name[256] = {};
        vyxdmobj_DmCmdGetNameFromVyxCmdId(name, e.command);
        menu.append(static_cast<UINT>(e.command), name[0] ? name : std::to_string(e.command),
                    e.enabled ? 0 : plat::MF_GRAYED);
    }
    const UINT chosen =
        plat::trackPopupMenu(menu, plat::TPM_RETURNCMD | plat::TPM_RIGHTBUTTON, x, y, handle());
    if (chosen)
        runOnSelection(static_cast<LONG>(chosen));
}

void DocListForm::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kDocListCountSpin) {
        const int before = std::atoi(itemText(kDocListCount).c_str());
        const int next = wrapCount(before, e.item - before, 1, kDocListMaxCount);
        control(kDocListCountSpin)->setValue(next);
        setItemText(kDocListCount, std::to_string(next));
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kDocListList) {
        showSelectedVersion();
        return;
    }
    if (e.kind == plat::ControlEvent::kRightClicked && e.controlId == kDocListList) {
        const plat::Rect r = rect();
        onContextMenu(r.x, r.y);
        return;
    }
    for (auto& f : body_)
        if (f->ownsControl(e.controlId)) {
            f->onEvent(e);
            return;
        }
    Dialog::onEvent(e);
}

void DocListForm::onCommand(UINT id)
{
    switch (id) {
    case kDocListClose: onCancel(); return;
    case kDocListView: runOnSelection(42); return;
    case kDocListCopy: runOnSelection(13); return;
    case kDocListProperties: runOnSelection(30); return;
    case kDocListSearch: search(); return;
    case kDocListReport: {
        if (clientCommands_)
            if (const auto report = QAN_MODULE_FUNCTION(clientCommands_, vyxreportcmd_cmdReport))
                report(controlHandle(kDocListList), 0, handle(), lib);
        return;
    }
    default: Dialog::onCommand(id);
    }
}

void DocListForm::onCancel()
{
    storeWindowSize();
    endDialog(plat::IDCANCEL);
}

} // namespace cldlg
