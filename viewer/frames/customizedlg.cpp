// viewer/frames/customizedlg.cpp — the customize dialog.
#include "viewer/frames/customizedlg.h"

#include "viewer/frames/controlbar.h"

#include "viewer/frames/bardraw.h"

#include "platform/control.h"
#include "platform/gdiimage.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"

namespace viewer {
namespace {

// Builds the toolbar customization window and carries its choices to the shared CToolMaster. The
// category selected in the list is painted on an off-screen surface and handed to the panel as a
// picture. A mouse press on that picture is mapped back to an entry, whose button in the catalogue
// bar then starts a drag. Painting and pressing both ask shownCategory for the category, so they
// work on the same one. Button options are applied when one of their boxes is clicked and again
// when the window is destroyed, which is also when the tooltip choice is stored.
const plat::DialogTemplate& customizeTemplate()
{
    using plat::ControlKind;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for later dialogs too.
    static const plat::DialogTemplate tpl{
        kCustomizeDialog,
        "Customize Toolbars",
        {
            {kCustomizeCategories, ControlKind::kListBox},
            {kCustomizePanelHint, ControlKind::kStatic, "Drag a button onto a toolbar; drag it off to remove it."},
            {kCustomizePanel, ControlKind::kStatic, "", plat::style::kMouseInput},
            {kCustomizePrompt, ControlKind::kStatic, " "},
            {kCustomizeLarge, ControlKind::kCheckBox, "Large buttons"},
            {kCustomizeAlternate, ControlKind::kCheckBox, "Alternate images"},
            {kCustomizeToolTips, ControlKind::kCheckBox, "Show tooltips"},
            {kCustomizeClose, ControlKind::kButton, "Close", plat::style::kDefaultButton},
            {kCustomizeHelp, ControlKind::kButton, "Help"},
            {kCustomizeResetPath, ControlKind::kButton, "Default Settings File"},
        }};
    return tpl;
}

constexpr plat::gdi::COLORREF kPanelFace = 0x00C0C0C0;
constexpr plat::gdi::COLORREF kPanelShadow = 0x00808080;
constexpr plat::gdi::COLORREF kPanelWhite = 0x00FFFFFF;

// By the GDI rule a line leaves out its end point, so the callers start the next edge on the
// corner that the previous one stopped short of.
void panelLine(plat::gdi::Dc& dc, plat::gdi::COLORREF colour, int x0, int y0, int x1, int y1)
{
    dc.selectPen({plat::gdi::PS_SOLID, 1, colour});
    dc.moveTo(x0, y0);
    dc.lineTo(x1, y1);
}

} // namespace

void paintPanel(plat::gdi::Dc& dc, const Category& category, const CToolMaster& master)
{
    dc.selectPen({plat::gdi::PS_NULL, 1, 0});
    dc.selectBrush({plat::gdi::BS_SOLID, kPanelFace});
    // With a null pen GDI fills one pixel less at the right and bottom, hence the + 1: a surface
    // 352 wide is filled by passing 353.
    dc.rectangle(0, 0, dc.width() + 1, dc.height() + 1);
    const CBaseBar& catalogue = master.catalogueBar();
    for (const PanelPlace& place : panelLayout(category, master)) {
        const CategoryEntry& entry = *place.entry;
        const int x = place.rect.left, y = place.rect.top;
        if (!entry.label.empty()) {
            // A control's entry: its label in a white, sunken box.
            const int right = x + entry.width, bottom = y + 24;
            dc.selectPen({plat::gdi::PS_NULL, 1, 0});
            dc.selectBrush({plat::gdi::BS_SOLID, kPanelWhite});
            dc.rectangle(x, y, right + 1, bottom + 1);
            // The sunken look comes from three pairs of edges: shadow on the outer left and top,
            // black just inside them, and the face colour along the bottom and right. They must
            // follow the white fill, which would cover them.
            panelLine(dc, kPanelShadow, x, bottom - 1, x, y);
            panelLine(dc, kPanelShadow, x, y, right, y);
            panelLine(dc, 0, x + 1, bottom - 2, x + 1, y + 1);
            panelLine(dc, 0, x + 1, y + 1, right - 1, y + 1);
            panelLine(dc, kPanelFace, x + 1, bottom - 1, right - 1, bottom - 1);
            panelLine(dc, kPanelFace, right - 1, y + 1, right - 1, bottom);
            plat::TextFont font;
            font.height = 14;
            font.face = "DejaVu Sans";
            // The font in use before is kept and put back after the label, so drawing a label does
            // not change the font for whatever is drawn next.
            const std::optional<plat::TextFont> previous = dc.selectFont(font);
            dc.setTextColor(0);
            dc.setBkColor(kPanelWhite);
            plat::gdi::RECT at{x + 7, y + 4, right - 2, bottom - 2};
            dc.drawText(entry.label, at, plat::gdi::DT_LEFT | plat::gdi::DT_SINGLELINE);
            dc.selectFont(previous);
            continue;
        }
        const std::vector<CToolbarItem>& items = catalogue.items();
        // drawButton takes an index, so the entry's command is looked up in the catalogue bar and
        // the first match is drawn. Separators and commands without a match draw nothing.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].commandId == entry.item.commandId && !entry.item.isSeparator()) {
                catalogue.drawButton(dc, static_cast<int>(i), x, y);
                break;
            }
    }
}

std::string commandPrompt(plat::ModuleHandle resources, std::uint32_t commandId)
{
    std::string text;
    if (plat::loadString(resources, commandId, text) != 0)
        return {};
    // Without a line break find returns npos and substr takes the whole string; "Open a
    // file\nOpen" gives "Open a file".
    return text.substr(0, text.find('\n'));
}

CCustomizeDialog::CCustomizeDialog(CToolMaster& master, plat::ModuleHandle resources)
    : Dialog(customizeTemplate(), resources), master_(master), resources_(resources)
{
}

bool CCustomizeDialog::onInitDialog()
{
    setChecked(kCustomizeLarge, master_.largeButtons() ? 1 : 0);
    setChecked(kCustomizeAlternate, master_.alternateImages() ? 1 : 0);
    setChecked(kCustomizeToolTips, master_.GetToolTips());
    plat::Control* list = control(kCustomizeCategories);
    // Each row carries its category index as item data, because a refused category shifts the rows
    // after it: if category 1 fails, row 1 holds category 2.
    for (int i = 0; i < master_.GetCategoryCount(); ++i)
        if (list->addItem(master_.GetCategoryName(i), static_cast<plat::DWORD>(i)) < 0)
            plat::messageBox(handle(), "A category cannot be listed.", "Customize Toolbars", 0);
    // The selection must be set before showPanel, which reads it to choose what to paint.
    list->setSelection(0);
    showPanel();
    return true;
}

CCustomizeDialog::~CCustomizeDialog()
{
    // The dialog owns the picture last shown in the panel and frees it here.
    if (panelPicture_)
        plat::destroyImageList(panelPicture_);
}

void CCustomizeDialog::showPanel()
{
    plat::Control* panel = control(kCustomizePanel);
    if (!panel)
        return;
    plat::gdi::Window surface(kCustomizePanelWidth, kCustomizePanelHeight, plat::gdi::DeviceKind::trueColour);
    // With no category selected an empty one is painted, so the buttons of an earlier category do
    // not stay on the panel.
    if (const Category* shown = shownCategory())
        paintPanel(surface.dc(), *shown, master_);
    else
        paintPanel(surface.dc(), Category{}, master_);
    showBarPicture(*panel, panelPicture_,
                   plat::gdi::imageOfSurface(surface.dc(), {0, 0, kCustomizePanelWidth, kCustomizePanelHeight}));
}

const Category* CCustomizeDialog::shownCategory() const
{
    const plat::Control* list = control(kCustomizeCategories);
    const int row = list ? list->selection() : -1;
    // The category comes from the row's data and not from the row number, as the two can differ.
    return row < 0 ? nullptr : master_.category(static_cast<int>(list->itemData(row)));
}

const CategoryEntry* CCustomizeDialog::pressPanel(int x, int y)
{
    const Category* shown = shownCategory();
    const PanelPlace place = shown ? panelHitTest(*shown, x, y) : PanelPlace{};
    // Set before the early return, so a press beside the entries also clears the prompt of the
    // previous press.
    setItemText(kCustomizePrompt, place.entry ? commandPrompt(resources_, place.entry->item.commandId) : "");
    if (!place.entry)
        return nullptr;
    CBaseBar& catalogue = master_.catalogueBar();
    const std::vector<CToolbarItem>& items = catalogue.items();
    // The drag is started by index in the catalogue bar. When the command is not found there, the
    // entry is still returned but no drag begins.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].commandId == place.entry->item.commandId) {
            catalogue.beginDragOf(static_cast<int>(i));
            break;
        }
    return place.entry;
}

void CCustomizeDialog::applyButtonOptions()
{
    // Both options travel in one call, so a click on either box sends the state of both.
    master_.SetButtonOptions(isChecked(kCustomizeLarge) == 1, isChecked(kCustomizeAlternate) == 1);
}

void CCustomizeDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kCustomizePanel && event.kind == plat::ControlEvent::kMouseDown) {
        pressPanel(event.x, event.y);
        return;
    }
    if (event.controlId == kCustomizeCategories && event.kind == plat::ControlEvent::kSelectionChanged) {
        showPanel();
        return;
    }
    // A click on the tooltip box has no case here and goes on to the base class; its state is read
    // in onDestroy.
    if (event.kind == plat::ControlEvent::kClicked) {
        switch (event.controlId) {
        case kCustomizeLarge:
        case kCustomizeAlternate:
            applyButtonOptions();
            return;
        case kCustomizeClose:
            destroy();
            return;
        case kCustomizeHelp:
            if (onHelp)
                onHelp();
            return;
        case kCustomizeResetPath:
            if (onResetSettingsPath)
                onResetSettingsPath();
            return;
        default:
            break;
        }
    }
    Dialog::onEvent(event);
}

void CCustomizeDialog::onCancel()
{
    // Cancelling does not discard the options: destroy leads to onDestroy, which applies them as
    // the Close button does.
    destroy();
}

void CCustomizeDialog::onDestroy()
{
    // However the dialog ends, its check boxes are what the options become.
    applyButtonOptions();
    master_.SetToolTips(isChecked(kCustomizeToolTips) == 1);
    // Told last, when the options are already stored; nothing here touches the dialog afterwards.
    master_.customizeDialogClosed();
}

} // namespace viewer
