// integration/groupware/arvka/dblist.cpp — configuring many groupware
// databases at once: the database selection dialog, the configure-all
// dialog with its passes over rows, and the sorting both lists share.

#include "integration/groupware/arvka/archive.h"

#include "core/util/formatmsg.h"
#include "core/util/sysutil.h"
#include "core/util/textutil.h"
#include "platform/imagelist.h"
#include "platform/messagebox.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <map>

namespace arvka {

using namespace kestoi;

namespace {

constexpr UINT kPassFailed = 14503, kNoSelection = 14505, kAskCaption = 14506, kAskRemoveRows = 14507,
               kAskRemoveSetting = 14508, kSelectCaption = 14522, kLocalMachine = 14524;
constexpr UINT kAscendingBitmap = 105, kDescendingBitmap = 106;
constexpr int32_t kDatabaseFiles = 1247;
constexpr std::size_t kSortedTextMost = 511;
constexpr int kMargin = 12, kLine = 24, kGap = 8, kLeastListHeight = 75;

// The server a typed text names: the local machine's text (string 14524)
// is the empty name, in the listing and in the passes over the rows it
// gave, which would reach no server under that text.
std::string serverName(const std::string& typed)
{
    return sameTextIgnoringCase(typed, rscText(kLocalMachine, 31)) ? std::string() : typed;
}

void noSelectionMessage(HWND window)
{
    plat::messageBox(window, rscText(kNoSelection), rscText(kSelectCaption), plat::MB_OK | plat::MB_ICONINFORMATION);
}

bool askYes(HWND window, UINT text)
{
    return plat::messageBox(window, rscText(text), rscText(kAskCaption), plat::MB_YESNO | plat::MB_ICONQUESTION) !=
           plat::IDNO;
}

// A column as wide as its widest text, the header's included.
void fitColumn(plat::Control& list, int column)
{
    const plat::Control::Column* c = list.column(column);
    if (c == nullptr)
        return;
    constexpr int kCellPadding = 16;
    int widest = 0;
    plat::SIZE size{};
    if (plat::textExtent(list.handle(), c->text, &size))
        widest = size.cx;
    for (int row = 0; row < list.itemCount(); ++row)
        if (plat::textExtent(list.handle(), list.itemText(row, column), &size))
            widest = std::max<int>(widest, size.cx);
    list.setColumnWidth(column, widest + kCellPadding);
}

}  // namespace

// ---- Sorting by a column ----------------------------------------------------------------------

ListSorter::~ListSorter()
{
    if (list_ != nullptr && column_ >= 0)
        list_->setColumnBitmap(column_, {});
    for (plat::BitmapHandle b : {upBitmap_, downBitmap_})
        if (b)
            plat::deleteBitmap(b);
}

void ListSorter::attach(plat::Control* list)
{
    list_ = list;
    for (auto [id, bitmap] : {std::pair{kAscendingBitmap, &upBitmap_}, std::pair{kDescendingBitmap, &downBitmap_}})
        if (!*bitmap)
            if (const std::optional<plat::Image> picture = plat::loadBitmap(resources(), id))
                *bitmap = plat::createBitmap(*picture);
}

DWORD ListSorter::addRow(const std::vector<std::string>& texts)
{
    const DWORD key = nextKey_++;
    const int row = list_->addItem(texts.empty() ? std::string() : texts[0], key);
    for (std::size_t k = 1; k < texts.size(); ++k)
        list_->setItemText(row, static_cast<int>(k), texts[k]);
    return key;
}

void ListSorter::columnClicked(int column)
{
    if (list_ == nullptr || list_->column(column) == nullptr)
        return;
    ascending_ = column == column_ ? !ascending_ : true;
    if (column_ >= 0 && column_ != column)
        list_->setColumnBitmap(column_, {});
    column_ = column;
    std::map<DWORD, std::string> texts;
    for (int row = 0; row < list_->itemCount(); ++row)
        texts[list_->itemData(row)] = list_->itemText(row, column).substr(0, kSortedTextMost);
    const bool up = ascending_;
    list_->sortItems([&](DWORD a, DWORD b) {
        const int order = vyxutil_utlSortByNumberAndString(texts[a].c_str(), texts[b].c_str());
        return up ? order : -order;
    });
    list_->setColumnBitmap(column, up ? upBitmap_ : downBitmap_);
    // Room for the arrow beside the header's text.
    plat::SIZE size{};
    vyxutil_utlGetTextDisplaySize(&size, list_->handle(), list_->column(column)->text.c_str(), 1);
    const int needed = size.cx + 30;
    if (list_->column(column)->width < needed)
        list_->setColumnWidth(column, needed);
}

// ---- The database selection dialog -----------------------------------------------------------

namespace {

const plat::DialogTemplate& selectionTemplate()
{
    static const plat::DialogTemplate t{kSelectDbDialog,
                                        "Select Databases",
                                        {
                                            {kDbServerLabel, plat::ControlKind::kStatic, "Server:"},
                                            {kDbServerEdit, plat::ControlKind::kEdit},
                                            {kDbListButton, plat::ControlKind::kButton, "List"},
                                            {kDbList, plat::ControlKind::kListView, "", plat::style::kMultiSelect},
                                            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
                                        },
                                        kSelectDbDialog};
    return t;
}

constexpr int kSelectWidth = 520, kSelectHeight = 360, kButtonWidth = 90, kServerLabelWidth = 60;

}  // namespace

DatabaseSelectionDialog::DatabaseSelectionDialog(DatabaseSelection& result)
    : Dialog(selectionTemplate(), resources()), result_(result)
{
    setPlacesControls(true);
}

bool DatabaseSelectionDialog::onInitDialog()
{
    plat::Control* list = control(kDbList);
    list->addColumn(rscText(14514), 300);
    list->addColumn(rscText(14515), 160);
    sorter_.attach(list);
    plat::Rect r = rect();
    r.width = kSelectWidth;
    r.height = kSelectHeight;
    move(r);
    layOut(r.width, r.height);
    // No narrower than at opening, no lower than a list of the least height.
    const plat::ControlRect listAt = *list->placement();
    setMinimumSize(kSelectWidth, kSelectHeight - (listAt.bottom - listAt.top) + kLeastListHeight);
    centerOn(owner());
    return true;
}

void DatabaseSelectionDialog::onSize(int width, int height) { layOut(width, height); }

void DatabaseSelectionDialog::layOut(int width, int height)
{
    if (control(kDbList) == nullptr)
        return;
    const int right = width - kMargin, buttonsTop = height - kMargin - kLine;
    control(kDbServerLabel)->setPlacement({kMargin, kMargin, kMargin + kServerLabelWidth, kMargin + kLine});
    control(kDbServerEdit)
        ->setPlacement({kMargin + kServerLabelWidth, kMargin, right - kButtonWidth - kGap, kMargin + kLine});
    control(kDbListButton)->setPlacement({right - kButtonWidth, kMargin, right, kMargin + kLine});
    control(kDbList)->setPlacement({kMargin, kMargin + kLine + kGap, right, buttonsTop - kGap});
    control(plat::IDOK)
        ->setPlacement({right - 2 * kButtonWidth - kGap, buttonsTop, right - kButtonWidth - kGap, buttonsTop + kLine});
    control(plat::IDCANCEL)->setPlacement({right - kButtonWidth, buttonsTop, right, buttonsTop + kLine});
}

void DatabaseSelectionDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kDbList && e.kind == plat::ControlEvent::kColumnClicked) {
        sorter_.columnClicked(e.item);
        return;
    }
    Dialog::onEvent(e);
}

void DatabaseSelectionDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kDbListButton)) {
        listDatabases();
        return;
    }
    Dialog::onCommand(id);
}

void DatabaseSelectionDialog::listDatabases()
{
    const std::string typed = trimmed(itemText(kDbServerEdit));
    if (sameTextIgnoringCase(typed, listedServer_))
        return;
    const std::string server = serverName(typed);
    listedServer_ = typed;
    // A server that cannot be listed leaves the list as it was.
    Dispatch session, directory, database;
    std::vector<plat::Variant> type, serverArg;
    type.push_back(plat::Variant::ofI4(kDatabaseFiles));
    serverArg.push_back(textArg(server));
    if (FAILED(getDispatchFromProgId(session.out(), "Kesto.KestoSession")) ||
        FAILED(callObject(session.get(), "GetDBDirectory", &directory, std::move(serverArg))) ||
        directory.get() == nullptr ||
        FAILED(callObject(directory.get(), "GetFirstDatabase", &database, std::move(type))))
        return;
    plat::Control* list = control(kDbList);
    bool first = true;
    while (database.get()) {
        std::string path, title;
        if (FAILED(getText(database.get(), "FilePath", &path, 511)) ||
            FAILED(getText(database.get(), "Title", &title, 511)))
            break;
        if (first)
            list->clearItems();
        first = false;
        sorter_.addRow({path, title});
        Dispatch next;
        if (FAILED(callObject(directory.get(), "GetNextDatabase", &next, {})))
            break;
        database = std::move(next);
    }
    fitColumn(*list, 0);
    fitColumn(*list, 1);
}

void DatabaseSelectionDialog::onOK()
{
    const plat::Control* list = control(kDbList);
    const std::vector<int> rows = list->selectedItems();
    if (rows.empty()) {
        noSelectionMessage(handle());
        return;
    }
    result_.server = trimmed(itemText(kDbServerEdit));
    result_.paths.clear();
    for (int row : rows)
        result_.paths += list->itemText(row, 0).substr(0, 511) + '\x04';
    endDialog(plat::IDOK);
}

// ---- The configure-all dialog ----------------------------------------------------------------

namespace {

const plat::DialogTemplate& configureAllTemplate()
{
    static const plat::DialogTemplate t{kConfigAllDialog,
                                        "Archive Store Databases",
                                        {
                                            {kRowList, plat::ControlKind::kListView, "", plat::style::kMultiSelect},
                                            {kSelectAllButton, plat::ControlKind::kButton, "Select All"},
                                            {kClearSelectionButton, plat::ControlKind::kButton, "Clear Selection"},
                                            {kAddDatabasesButton, plat::ControlKind::kButton, "Add Databases..."},
                                            {kSetJobButton, plat::ControlKind::kButton, "Set Job Database..."},
                                            {kRemoveSettingButton, plat::ControlKind::kButton, "Remove Setting"},
                                            {kRemoveRowsButton, plat::ControlKind::kButton, "Remove from List"},
                                            {plat::IDCANCEL, plat::ControlKind::kButton, "Close"},
                                        },
                                        kConfigAllDialog};
    return t;
}

constexpr int kAllWidth = 640, kAllHeight = 400, kWideButton = 130, kNarrowButton = 110;
constexpr int kRowButtons[] = {kSelectAllButton, kClearSelectionButton, kSetJobButton, kRemoveSettingButton,
                               kRemoveRowsButton};
constexpr int kServerColumn = 0, kPathColumn = 1, kJobServerColumn = 2, kJobDatabaseColumn = 3;

}  // namespace

ConfigureAllDialog::ConfigureAllDialog() : Dialog(configureAllTemplate(), resources()) { setPlacesControls(true); }

bool ConfigureAllDialog::onInitDialog()
{
    plat::Control* list = control(kRowList);
    for (UINT id : {14510u, 14511u, 14512u, 14513u})
        list->addColumn(rscText(id), 140);
    sorter_.attach(list);
    enableRowButtons();
    plat::Rect r = rect();
    r.width = kAllWidth;
    r.height = kAllHeight;
    move(r);
    layOut(r.width, r.height);
    const plat::ControlRect listAt = *list->placement();
    setMinimumSize(kAllWidth, kAllHeight - (listAt.bottom - listAt.top) + kLeastListHeight);
    centerOn(owner());
    return true;
}

void ConfigureAllDialog::onSize(int width, int height) { layOut(width, height); }

// Two rows of buttons under the list: selecting on the left of the lower
// row, Close on its right; the row actions right-aligned above it.
void ConfigureAllDialog::layOut(int width, int height)
{
    if (control(kRowList) == nullptr)
        return;
    const int right = width - kMargin, lower = height - kMargin - kLine, upper = lower - kGap - kLine;
    control(kRowList)->setPlacement({kMargin, kMargin, right, upper - kGap});
    control(kSelectAllButton)->setPlacement({kMargin, lower, kMargin + kNarrowButton, lower + kLine});
    control(kClearSelectionButton)
        ->setPlacement({kMargin + kNarrowButton + kGap, lower, kMargin + 2 * kNarrowButton + kGap, lower + kLine});
    control(plat::IDCANCEL)->setPlacement({right - kNarrowButton, lower, right, lower + kLine});
    int x = right;
    for (int id : {kRemoveRowsButton, kRemoveSettingButton, kSetJobButton, kAddDatabasesButton}) {
        control(id)->setPlacement({x - kWideButton, upper, x, upper + kLine});
        x -= kWideButton + kGap;
    }
}

void ConfigureAllDialog::enableRowButtons()
{
    const bool any = control(kRowList)->itemCount() > 0;
    for (int id : kRowButtons)
        enableControl(id, any);
}

void ConfigureAllDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kRowList && e.kind == plat::ControlEvent::kColumnClicked) {
        sorter_.columnClicked(e.item);
        return;
    }
    Dialog::onEvent(e);
}

void ConfigureAllDialog::onCommand(UINT id)
{
    plat::Control* list = control(kRowList);
    switch (id) {
    case kAddDatabasesButton:
        addDatabases();
        return;
    case kSelectAllButton:
    case kClearSelectionButton:
        for (int row = 0; row < list->itemCount(); ++row)
            list->setItemSelected(row, id == static_cast<UINT>(kSelectAllButton));
        return;
    case kSetJobButton:
    case kRemoveSettingButton:
    case kRemoveRowsButton:
        break;
    default:
        Dialog::onCommand(id);
        return;
    }
    if (list->selectedItems().empty()) {
        noSelectionMessage(handle());
        return;
    }
    if (id == static_cast<UINT>(kSetJobButton)) {
        JobSetting setting;
        JobDialog dialog(setting);
        if (dialog.doModal(handle()) == plat::IDOK)
            settingPass(Pass::kWrite, setting);
    } else if (id == static_cast<UINT>(kRemoveSettingButton)) {
        if (askYes(handle(), kAskRemoveSetting))
            settingPass(Pass::kRemove, {});
    } else if (askYes(handle(), kAskRemoveRows)) {
        const std::vector<int> rows = list->selectedItems();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            list->deleteItem(*row);
        enableRowButtons();
    }
}

void ConfigureAllDialog::addDatabases()
{
    DatabaseSelection chosen;
    DatabaseSelectionDialog selection(chosen);
    const plat::WindowHandle active = plat::activeWindow();
    if (selection.doModal(active ? active : handle()) != plat::IDOK || chosen.server.empty() || chosen.paths.empty())
        return;
    plat::Control* list = control(kRowList);
    for (std::size_t start = 0, end; (end = chosen.paths.find('\x04', start)) != std::string::npos; start = end + 1) {
        const std::string path = chosen.paths.substr(start, end - start);
        bool listed = false;
        for (int row = 0; row < list->itemCount() && !listed; ++row)
            listed = list->itemText(row, kServerColumn) == chosen.server &&
                     sameTextIgnoringCase(list->itemText(row, kPathColumn), path);
        if (!listed)
            sorter_.addRow({chosen.server, path, "", ""});
    }
    fitColumn(*list, kServerColumn);
    fitColumn(*list, kPathColumn);
    enableRowButtons();
    settingPass(Pass::kRead, {});
}

void ConfigureAllDialog::settingPass(Pass pass, const JobSetting& given)
{
    plat::Control* list = control(kRowList);
    std::vector<int> rows = list->selectedItems();
    if (pass == Pass::kRead) {
        rows.clear();
        for (int row = 0; row < list->itemCount(); ++row)
            rows.push_back(row);
    }
    Dispatch session;
    HRESULT hr = S_OK;
    for (int row : rows) {
        if (session.get() == nullptr && FAILED(hr = getDispatchFromProgId(session.out(), "Kesto.KestoSession")))
            break;
        Dispatch db;
        std::vector<plat::Variant> a;
        a.push_back(plat::Variant::ofBool(false));
        a.push_back(textArg(list->itemText(row, kPathColumn)));
        a.push_back(textArg(serverName(list->itemText(row, kServerColumn))));
        if (FAILED(hr = callObject(session.get(), "GetDatabase", &db, std::move(a))))
            break;
        JobSetting shown = given;
        if (pass == Pass::kRead)
            hr = readSetting(db.get(), &shown);
        else if (pass == Pass::kWrite)
            hr = writeSetting(db.get(), given);
        else
            hr = removeSetting(db.get());
        if (FAILED(hr))
            break;
        list->setItemText(row, kJobServerColumn, shown.server);
        list->setItemText(row, kJobDatabaseColumn, shown.database);
    }
    fitColumn(*list, kJobServerColumn);
    fitColumn(*list, kJobDatabaseColumn);
    if (FAILED(hr)) {
        char body[512] = {};
        vyxutil_utlRscFormatMsg(body, sizeof body, resources(), kPassFailed, static_cast<unsigned>(hr));
        plat::messageBox(handle(), body, rscText(kErrorCaption), plat::MB_OK | plat::MB_ICONERROR);
    }
}

HRESULT configureAllDatabases(HWND window)
{
    ConfigureAllDialog dialog;
    dialog.doModal(window);
    return S_OK;
}

}  // namespace arvka
