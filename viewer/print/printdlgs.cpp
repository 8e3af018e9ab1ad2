// viewer/print/printdlgs.cpp — the print options and file selection dialogs.

#include "viewer/print/printdlgs.h"

#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/printing.h"

#include <charconv>

namespace viewer {
namespace {

// Runs two modal dialogs, one that edits the n-up print options and one that picks files from a
// list. In both, onInitDialog fills the controls from members and onOK reads them back before
// ending the dialog, so results are meaningful only after OK. The options dialog checks its input
// first and stays open with a message when a count is refused. runPrintOptions wraps that whole
// round: options in, dialog shown, options out.
constexpr int kPictureSize = 32;

// Built once and shared by every dialog made from it. The number style on the two edits does not
// bound their value, so onOK still checks the text.
const plat::DialogTemplate& printOptionsTemplate()
{
    using plat::ControlKind;
    namespace st = plat::style;
    static const plat::DialogTemplate t{
        kPrintOptionsDialog, "Print Options", {
            {kPrintOptionsAnnotations, ControlKind::kCheckBox, "Print annotations", 0, 3153},
            {kPrintOptionsFrames, ControlKind::kCheckBox, "Sheet frames", 0, 3154},
            {kPrintOptionsPageNumbers, ControlKind::kCheckBox, "Page numbers", 0, 3160},
            {kPrintOptionsOnePage, ControlKind::kRadio, "One page per sheet", st::kGroup, 3155},
            {kPrintOptionsSeveralPages, ControlKind::kRadio, "Several pages per sheet", 0, 3156},
            {kPrintOptionsRowsLabel, ControlKind::kStatic, "Rows:", 0, 3157},
            {kPrintOptionsRows, ControlKind::kEdit, {}, st::kNumber},
            {kPrintOptionsColumnsLabel, ControlKind::kStatic, "Columns:", 0, 3158},
            {kPrintOptionsColumns, ControlKind::kEdit, {}, st::kNumber},
            {kPrintOptionsAcrossFirst, ControlKind::kCheckBox, "Across first", 0, 3159},
            {kPrintOptionsOrderPicture, ControlKind::kStatic},
            {kPrintOptionsPrinterSetup, ControlKind::kButton, "Printer Setup...", 0, 3161},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton, 3163},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 3164},
            {kDialogHelp, ControlKind::kButton, "Help", 0, 3162},
        }, 3152};
    return t;
}

const plat::DialogTemplate& fileSelectTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate t{
        kFileSelectDialog, "Rebuild Thumbnails", {
            {1078, ControlKind::kStatic, "Files whose thumbnails are rebuilt:", 0, 3166},
            {kFileSelectList, ControlKind::kListBox, {}, plat::style::kMultiSelect},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton, 3163},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 3164},
            {kDialogHelp, ControlKind::kButton, "Help", 0, 3162},
        }, 3165};
    return t;
}

// A whole decimal number in 1 .. 65535 with nothing around it.
bool readCount(const std::string& text, int& value)
{
    // from_chars skips no blanks and takes no plus sign, and it reports empty or overflowing text
    // as an error.
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Stopping short of the end means trailing characters: "12a" is refused here, as are "0" and
    // "65536" by the range.
    return error == std::errc() && at == end && value >= 1 && value <= 65535;
}

} // namespace

CPrintOptionsDialog::CPrintOptionsDialog(plat::ModuleHandle resources) : Dialog(printOptionsTemplate(), resources) {}

// The dialog owns the image list; the handle is still empty if the dialog was never shown, since
// onInitDialog creates it.
CPrintOptionsDialog::~CPrintOptionsDialog()
{
    if (pictures_)
        plat::destroyImageList(pictures_);
}

// Fills the members only, not the controls, so it has to be called before the dialog opens.
void CPrintOptionsDialog::setOptions(const PrintOptions& o)
{
    onePagePerSheet = o.onePagePerSheet != 0;
    sheetFrames = o.sheetFrames != 0;
    columns = o.columns;
    printAnnotations = o.printAnnotations != 0;
    rows = o.rows;
    pageNumbers = o.pageNumbers != 0;
    acrossFirst = o.acrossFirst != 0;
}

// Gives the members, not what the controls hold at the moment; edits arrive here only through
// onOK. The values are positional and must keep the field order of PrintOptions.
PrintOptions CPrintOptionsDialog::options() const
{
    return {printAnnotations, sheetFrames, onePagePerSheet, acrossFirst, pageNumbers,
            static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(columns)};
}

bool CPrintOptionsDialog::onInitDialog()
{
    setChecked(kPrintOptionsAnnotations, printAnnotations);
    setChecked(kPrintOptionsFrames, sheetFrames);
    setChecked(kPrintOptionsPageNumbers, pageNumbers);
    setChecked(kPrintOptionsAcrossFirst, acrossFirst);
    setItemText(kPrintOptionsRows, std::to_string(rows));
    setItemText(kPrintOptionsColumns, std::to_string(columns));
    setChecked(onePagePerSheet ? kPrintOptionsOnePage : kPrintOptionsSeveralPages, 1);
    pictures_ = plat::createImageList(kPictureSize, kPictureSize);
    // The loading order fixes the indices showOrderPicture uses: 0 for across first, 1 for down
    // first.
    for (plat::UINT icon : {kIconAcrossFirst, kIconDownFirst})
        if (auto picture = plat::loadIcon(resourceModule(), icon, kPictureSize))
            plat::imageListAdd(pictures_, *picture);
    // Had one icon failed to load, the other could sit at the wrong index. The list is therefore
    // attached only when complete, and without it showOrderPicture does nothing.
    if (plat::imageListCount(pictures_) == 2)
        control(kPrintOptionsOrderPicture)->setImageList(pictures_);
    showOrderPicture();
    enableLayout(!onePagePerSheet);
    enableControl(kDialogHelp, static_cast<bool>(help));
    return true;
}

// Greys the grid controls without clearing them, so the counts come back unchanged when several
// pages are chosen again.
void CPrintOptionsDialog::enableLayout(bool on)
{
    for (int id : {kPrintOptionsRowsLabel, kPrintOptionsColumns, kPrintOptionsColumnsLabel, kPrintOptionsRows,
                   kPrintOptionsAcrossFirst, kPrintOptionsOrderPicture})
        enableControl(id, on);
}

void CPrintOptionsDialog::showOrderPicture()
{
    if (plat::Control* picture = control(kPrintOptionsOrderPicture); picture && picture->imageList())
        picture->setImage(isChecked(kPrintOptionsAcrossFirst) ? 0 : 1);
}

// Falls back to the built-in text when the resource library lacks the string or holds an empty
// one.
void CPrintOptionsDialog::tell(plat::UINT id, const char* fallback)
{
    std::string text;
    if (plat::loadString(resourceModule(), id, text) == 0 || text.empty())
        text = fallback;
    plat::messageBox(handle(), text, title(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

void CPrintOptionsDialog::onCommand(plat::UINT id)
{
    switch (id) {
    case kPrintOptionsOnePage: enableLayout(false); return;
    case kPrintOptionsSeveralPages: enableLayout(true); return;
    case kPrintOptionsAcrossFirst: showOrderPicture(); return;
    case kPrintOptionsPrinterSetup:
        if (printerSetup)
            printerSetup(handle());
        return;
    case kDialogHelp:
        if (help)
            help();
        return;
    default: Dialog::onCommand(id);
    }
}

void CPrintOptionsDialog::onOK()
{
    int r = 0, c = 0;
    // Both counts are read into locals and checked even for one page per sheet, because they are
    // stored in that mode too. Until every check has passed no member changes.
    if (!readCount(itemText(kPrintOptionsRows), r) || !readCount(itemText(kPrintOptionsColumns), c)) {
        tell(kStringRowsColumnsRange, "Please enter an integer between 1 and 65535.");
        return;
    }
    const bool one = isChecked(kPrintOptionsOnePage) != 0;
    // Each count can be in range while their product is not, as with 65535 rows by 65535 columns.
    // With one page per sheet the product does not matter.
    if (!one && !sheetLayoutAccepted(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c))) {
        tell(kStringTooManyCells, "A sheet holds at most 65535 pages: use fewer rows or columns.");
        return;
    }
    onePagePerSheet = one;
    rows = r;
    columns = c;
    sheetFrames = isChecked(kPrintOptionsFrames) != 0;
    printAnnotations = isChecked(kPrintOptionsAnnotations) != 0;
    pageNumbers = isChecked(kPrintOptionsPageNumbers) != 0;
    acrossFirst = isChecked(kPrintOptionsAcrossFirst) != 0;
    endDialog(plat::IDOK);
}

CFileSelectDialog::CFileSelectDialog(std::vector<FileChoice> files, plat::ModuleHandle resources)
    : Dialog(fileSelectTemplate(), resources), files_(std::move(files))
{
}

bool CFileSelectDialog::onInitDialog()
{
    plat::Control* list = control(kFileSelectList);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].readOnlyComment)
            continue;
        // The item's data is its index in listed_, not in files_. With A, B (read-only) and C, C
        // gets 1 and listed_[1] is 2. The index is recorded only after the row was added, so a
        // failed add leaves no stray entry.
        if (list->addItem(files_[i].name, static_cast<plat::DWORD>(listed_.size())) < 0)
            break;
        listed_.push_back(i);
    }
    // Every file starts selected; the user takes away those not wanted.
    for (int row = 0; row < list->itemCount(); ++row)
        list->setItemSelected(row, true);
    enableControl(plat::IDOK, list->itemCount() > 0);
    enableControl(kDialogHelp, false);
    return true;
}

void CFileSelectDialog::onOK()
{
    const plat::Control* list = control(kFileSelectList);
    chosen.clear();
    for (int row : list->selectedItems()) {
        // Goes through the item's data rather than the row number, so the lookup does not depend
        // on where the row stands.
        const plat::DWORD at = list->itemData(row);
        if (at < listed_.size())
            chosen.push_back(files_[listed_[at]].file);
    }
    endDialog(plat::IDOK);
}

bool runPrintOptions(PrintOptions& options, plat::WindowHandle owner, plat::ModuleHandle resources,
                     CPrinterSetup* setup, std::function<void()> help)
{
    CPrintOptionsDialog dialog(resources);
    dialog.setOptions(options);
    dialog.help = std::move(help);
    // The choice goes straight into setup while the dialog is open, so cancelling the options
    // afterwards does not bring the former printer back. The captured pointer must stay valid
    // until doModal returns.
    if (setup)
        dialog.printerSetup = [setup](plat::WindowHandle over) {
            plat::PrintTarget target;
            if (plat::choosePrintTarget(over, &target) && !target.printer.empty())
                setup->selectPrinterByName(target.printer);
        };
    if (dialog.doModal(owner) != plat::IDOK)
        return false;
    options = dialog.options();
    return true;
}

} // namespace viewer
