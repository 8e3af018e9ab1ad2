// integration/installer/dialog.cpp — the installer's selection dialog.

#include "integration/installer/dialog.h"

#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/msgformat.h"
#include "platform/shellicon.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>

namespace integ {

namespace {

constexpr UINT kCaption = 15100, kInstallText = 15110, kRemoveText = 15111, kNothingText = 15112,
               kFirstColumn = 15130, kBrowseTitle = 15150, kBrowseFilter = 15151, kCannotInstall = 15160;
constexpr int kColumns = 6, kFirstColumnWidth = 50;
constexpr int kWidth = 820, kHeight = 420, kMargin = 12, kLine = 24, kGap = 8, kButtonWidth = 100,
              kRadioWidth = 90;

const plat::DialogTemplate& integTemplate()
{
    static const plat::DialogTemplate t{kIntegDialog,
                                        "Integration Installer",
                                        {
                                            {kTargetList, plat::ControlKind::kListView, "", plat::style::kMultiSelect},
                                            {kInstallRadio, plat::ControlKind::kRadio, "Install", plat::style::kGroup},
                                            {kRemoveRadio, plat::ControlKind::kRadio, "Remove"},
                                            {kSetActionButton, plat::ControlKind::kButton, "Set Action"},
                                            {kBrowseButton, plat::ControlKind::kButton, "Browse..."},
                                            {kRunButton, plat::ControlKind::kButton, "Run"},
                                            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
                                        },
                                        kCaption};
    return t;
}

} // namespace

CVyxIntegDlg::CVyxIntegDlg(Installer& installer) : Dialog(integTemplate()), installer_(installer)
{
    setPlacesControls(true);
}

CVyxIntegDlg::~CVyxIntegDlg()
{
    if (plat::Control* list = control(kTargetList))
        list->setImageList({});
    if (icons_)
        plat::destroyImageList(icons_);
}

bool CVyxIntegDlg::onInitDialog()
{
    setTitle(installer_.text(kCaption));
    plat::Control* list = control(kTargetList);
    for (int c = 0; c < kColumns; ++c)
        list->addColumn(installer_.text(kFirstColumn + static_cast<UINT>(c)), kFirstColumnWidth);
    setChecked(kInstallRadio, 1);
    fillList();
    plat::Rect r = rect();
    r.width = kWidth;
    r.height = kHeight;
    move(r);
    layOut(r.width, r.height);
    setMinimumSize(kWidth, kHeight);
    centerOn();
    return true;
}

void CVyxIntegDlg::onSize(int width, int height) { layOut(width, height); }

void CVyxIntegDlg::layOut(int width, int height)
{
    if (control(kTargetList) == nullptr)
        return;
    const int right = width - kMargin, bottom = height - kMargin - kLine, actions = bottom - kGap - kLine;
    control(kTargetList)->setPlacement({kMargin, kMargin, right, actions - kGap});
    int x = kMargin;
    for (int id : {kInstallRadio, kRemoveRadio}) {
        control(id)->setPlacement({x, actions, x + kRadioWidth, actions + kLine});
        x += kRadioWidth + kGap;
    }
    for (int id : {kSetActionButton, kBrowseButton}) {
        control(id)->setPlacement({x, actions, x + kButtonWidth, actions + kLine});
        x += kButtonWidth + kGap;
    }
    control(kRunButton)->setPlacement({right - kButtonWidth, actions, right, actions + kLine});
    control(plat::IDOK)->setPlacement({right - 2 * kButtonWidth - kGap, bottom, right - kButtonWidth - kGap, bottom + kLine});
    control(plat::IDCANCEL)->setPlacement({right - kButtonWidth, bottom, right, bottom + kLine});
}

std::string CVyxIntegDlg::actionText(std::int16_t action) const
{
    return installer_.text(action == kActionInstall ? kInstallText : action == kActionRemove ? kRemoveText : kNothingText);
}

std::int16_t CVyxIntegDlg::chosenAction() const
{
    if (isChecked(kInstallRadio))
        return kActionInstall;
    if (isChecked(kRemoveRadio))
        return kActionRemove;
    return kActionNothing;
}

void CVyxIntegDlg::fillList()
{
    plat::Control* list = control(kTargetList);
    list->clearItems();
    const plat::ImageListHandle old = list->setImageList(icons_ = plat::createImageList(16, 16));
    if (old)
        plat::destroyImageList(old);
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        const IntegTarget& target = installer_.targets()[t];
        std::optional<plat::Image> icon;
        if (!target.exePath.empty())
            icon = plat::shellSmallIcon(target.exePath);
        if (!icon)
            icon = plat::shellSmallIcon("program.exe");
        const int image = icon ? plat::imageListAdd(icons_, *icon) : -1;
        const int row = list->addItem(target.displayName, static_cast<DWORD>(t));
        list->setItemImage(row, image);
        const std::string texts[] = {actionText(target.action), target.foundText, target.fileText, target.installedText,
                                     target.exePath};
        for (int c = 1; c < kColumns; ++c)
            list->setItemText(row, c, texts[c - 1]);
    }
    fitColumns();
}

// Each column as wide as its widest text, its header's included.
void CVyxIntegDlg::fitColumns()
{
    plat::Control* list = control(kTargetList);
    constexpr int kCellPadding = 16, kIconRoom = 20;
    for (int c = 0; c < kColumns; ++c) {
        int widest = 0;
        plat::SIZE size{};
        if (plat::textExtent(list->handle(), list->column(c)->text, &size))
            widest = size.cx;
        for (int row = 0; row < list->itemCount(); ++row)
            if (plat::textExtent(list->handle(), list->itemText(row, c), &size))
                widest = std::max<int>(widest, size.cx + (c == 0 ? kIconRoom : 0));
        list->setColumnWidth(c, widest + kCellPadding);
    }
}

void CVyxIntegDlg::setAction()
{
    plat::Control* list = control(kTargetList);
    const std::int16_t action = chosenAction();
    for (int row : list->selectedItems()) {
        const std::string name = list->itemText(row, 0);
        for (std::size_t t = 0; t < kTargetCount; ++t) {
            IntegTarget& target = installer_.targets()[t];
            if (target.displayName != name)
                continue;
            if (action == kActionInstall && (target.exeFound != 1 || target.filePresent != 1)) {
                std::string message;
                plat::formatMessage(message, installer_.text(kCannotInstall).c_str(), {target.displayName});
                plat::messageBox(handle(), message, installer_.text(kCaption), plat::MB_OK | plat::MB_ICONINFORMATION);
                continue;
            }
            target.action = action;
            list->setItemText(row, 1, actionText(action));
        }
    }
    fitColumns();
}

void CVyxIntegDlg::runActions()
{
    const std::size_t told = installer_.notes().size();
    for (std::size_t t = 0; t < kTargetCount; ++t)
        installer_.run(t, installer_.targets()[t].action);
    installer_.fill();
    fillList();
    // What the person must do next (start the office twice) or know.
    std::string notes;
    for (std::size_t n = told; n < installer_.notes().size(); ++n)
        notes += (notes.empty() ? "" : "\n\n") + installer_.notes()[n];
    if (!notes.empty())
        plat::messageBox(handle(), notes, installer_.text(kCaption), plat::MB_OK | plat::MB_ICONINFORMATION);
}

void CVyxIntegDlg::browse()
{
    plat::Control* list = control(kTargetList);
    const int row = list->selection();
    if (row < 0)
        return;
    const std::size_t t = list->itemData(row);
    plat::FileDialogRequest request;
    request.title = installer_.text(kBrowseTitle);
    request.filters = plat::fileFiltersFromBarList(installer_.text(kBrowseFilter));
    request.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;
    request.folder = installer_.layout().root.string();
    plat::FileDialogResult chosen;
    if (!plat::showFileDialog(handle(), request, chosen) || chosen.paths.empty())
        return;
    if (installer_.setOverride(t, chosen.paths[0]))
        fillList();
}

void CVyxIntegDlg::onCommand(UINT id)
{
    switch (id) {
    case kSetActionButton:
        setAction();
        return;
    case kRunButton:
        runActions();
        return;
    case kBrowseButton:
        browse();
        return;
    default:
        Dialog::onCommand(id);
    }
}

} // namespace integ
