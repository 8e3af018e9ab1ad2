// platform/printing.cpp — the print dialog as a model; jobs go to the view.

#include "platform/printing.h"

#include "platform/messagebox.h"
#include "platform/windowview.h"

namespace plat {

namespace {

const DialogTemplate& printTemplate()
{
    static const DialogTemplate tpl{kPrintDialogTemplate,
                                    "Print",
                                    {
                                        {1093, ControlKind::kStatic, "Printer:"},
                                        {kPrintDialogPrinter, ControlKind::kCombo},
                                        {1090, ControlKind::kStatic, "PDF file:"},
                                        {kPrintDialogFile, ControlKind::kEdit},
                                        {IDOK, ControlKind::kButton, "Print", style::kDefaultButton},
                                        {IDCANCEL, ControlKind::kButton, "Cancel"},
                                    }};
    return tpl;
}

class PrintDialog : public Dialog {
public:
    PrintDialog() : Dialog(printTemplate()) {}
    PrintTarget chosen;

protected:
    bool onInitDialog() override
    {
        Control* printers = control(kPrintDialogPrinter);
        for (const std::string& name : printerNames())
            printers->addItem(name);
        printers->addItem(kPrintToPdf);
        printers->setSelection(0);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == IDOK) {
            const std::string printer = control(kPrintDialogPrinter)->text();
            chosen = {};
            if (printer == kPrintToPdf) {
                chosen.pdfFile = itemText(kPrintDialogFile);
                if (chosen.pdfFile.empty()) {
                    // A PDF needs a file name: asked for, the dialog staying.
                    messageBox(handle(), "Type the name of the PDF file to print into.", title(),
                               MB_OK | MB_ICONEXCLAMATION);
                    setFocus(kPrintDialogFile);
                    return;
                }
            } else {
                chosen.printer = printer;
            }
            endDialog(IDOK);
            return;
        }
        Dialog::onCommand(id);
    }
};

} // namespace

std::optional<Image> windowPicture(WindowHandle window)
{
    return windowView().windowPicture(window);
}

std::vector<std::string> printerNames()
{
    return windowView().printerNames();
}

bool choosePrintTarget(WindowHandle owner, PrintTarget* target) noexcept
{
    if (!target)
        return false;
    try {
        PrintDialog dialog;
        if (dialog.doModal(owner) != IDOK)
            return false;
        *target = dialog.chosen;
        return true;
    } catch (...) {
        return false;
    }
}

bool printJob(const PrintTarget& target, const PrintJob& job) noexcept
{
    try {
        return windowView().print(target, job);
    } catch (...) {
        return false;
    }
}

} // namespace plat
