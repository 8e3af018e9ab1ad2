// platform/printing.cpp — the print dialog as a model; jobs go to the view.

#include "platform/printing.h"

#include "platform/messagebox.h"
#include "platform/windowview.h"

#include <filesystem>
#include <system_error>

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
                chosen.pdfFile = pdfFileToPrintInto();
                if (chosen.pdfFile.empty()) {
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

private:
    // The file typed, named in full (a name without a folder is the current
    // folder's), or nothing when the person is to type another: the dialog
    // asks for a name when there is none, and asks before a file that is
    // there (the document shown, say) is replaced by the pages.
    std::string pdfFileToPrintInto()
    {
        const std::string typed = itemText(kPrintDialogFile);
        if (typed.empty()) {
            messageBox(handle(), "Type the name of the PDF file to print into.", title(), MB_OK | MB_ICONEXCLAMATION);
            return {};
        }
        std::error_code failed;
        std::filesystem::path file = std::filesystem::absolute(typed, failed);
        if (failed)
            file = typed;
        const std::string name = file.lexically_normal().string();
        const std::filesystem::file_status status = std::filesystem::status(file, failed);
        if (std::filesystem::is_directory(status)) {
            messageBox(handle(), name + " is a folder.\nType the name of a file to print into.", title(),
                       MB_OK | MB_ICONEXCLAMATION);
            return {};
        }
        // A folder that is not there could not take the pages: the print
        // would fail with nothing that names the cause.
        if (const std::filesystem::path folder = file.lexically_normal().parent_path();
            !std::filesystem::exists(status) && !std::filesystem::is_directory(folder, failed)) {
            messageBox(handle(),
                       "The folder " + folder.string() + " does not exist.\nType the name of a file in a folder that does.",
                       title(), MB_OK | MB_ICONEXCLAMATION);
            return {};
        }
        if (std::filesystem::exists(status)
            && messageBox(handle(), name + " already exists.\nDo you want to replace it?", title(),
                          MB_YESNO | MB_ICONWARNING)
                   != IDYES)
            return {};
        return name;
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
