// client/commands/reportcmd.cpp — the report of a document list: delimited
// text to a file or to the clipboard, or the rows printed; and the picture of
// a window printed on one page.

#include "client/commands/reportcmd.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/util/file.h"
#include "core/util/filedialog.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/printing.h"
#include "platform/viewservices.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace clcmd;
using plat::ControlKind;
namespace style = plat::style;
namespace fs = std::filesystem;

namespace {

constexpr UINT kFileFilter = 140;
constexpr UINT kReportFolderTitle = 2000;
constexpr UINT kBrowseTitle = 2001;
constexpr UINT kPrintJobName = 2002;
constexpr UINT kOpenReportText = 4096;
constexpr UINT kReplaceReportText = 10240;
constexpr UINT kOpenCaption = 2048;
constexpr UINT kReplaceCaption = 2049;
constexpr std::size_t kSeparatorChars = 39;
constexpr std::size_t kTitleChars = 255;
constexpr std::size_t kCellChars = 511;
constexpr const char* kDefaultSeparator = ",";
constexpr const char* kClipboardSeparator = "\t";
constexpr const char* kPrintSeparator = "   ";
constexpr std::size_t kClientToolTable = 7480;

// The dialog's caption is its own: string 2000 of the language library is
// the title of the folder picker that a bare file name opens, which the
// number list's export shares: as the caption it would name the number list.
const plat::DialogTemplate& reportTemplate()
{
    static const plat::DialogTemplate tpl{
        kReportDialog,
        "Report",
        {
            {2015, ControlKind::kStatic, "Report to:"},
            {kReportToClipboard, ControlKind::kRadio, "Clipboard", style::kGroup},
            {kReportToFile, ControlKind::kRadio, "File"},
            {kReportToPrinter, ControlKind::kRadio, "Printer"},
            {2006, ControlKind::kStatic, "Rows:"},
            {kReportAllRows, ControlKind::kRadio, "All rows", style::kGroup},
            {kReportSelectedRows, ControlKind::kRadio, "Selected rows"},
            {kReportPathLabel, ControlKind::kStatic, "File:"},
            {kReportPath, ControlKind::kEdit},
            {kReportBrowse, ControlKind::kButton, "Browse..."},
            {kReportSeparatorLabel, ControlKind::kStatic, "Separator:"},
            {kReportSeparator, ControlKind::kEdit},
            {kReportTitles, ControlKind::kCheckBox, "Column titles first"},
            {kReportButton, ControlKind::kButton, "Report", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

std::string cutTo(std::string text, std::size_t chars)
{
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

bool hasExtension(const std::string& path)
{
    return fs::path(path).has_extension();
}

} // namespace

namespace clcmd {

std::string reportCell(std::string text, const std::string& separator)
{
    for (char& c : text)
        if (std::isspace(static_cast<unsigned char>(c)))
            c = ' ';
    if (separator.empty() || text.find(separator) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::vector<std::string> reportLines(const plat::Control& list, const std::string& separator, bool titles,
                                     bool allRows)
{
    std::vector<std::string> lines;
    const int columns = list.columnCount();
    if (columns <= 0) {
        plat::tracef(trace(), plat::kTraceError, "'NumCols' <= '0'");
        return lines;
    }
    const auto join = [&](const std::function<std::string(int)>& cell) {
        std::string line;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                line += separator;
            line += reportCell(cell(c), separator);
        }
        return line;
    };
    if (titles)
        lines.push_back(join([&](int c) { return cutTo(list.column(c) ? list.column(c)->text : "", kTitleChars); }));
    std::vector<int> rows;
    if (allRows) {
        for (int r = 0; r < list.itemCount(); ++r)
            rows.push_back(r);
    } else {
        rows = list.selectedItems();
    }
    for (int r : rows)
        lines.push_back(join([&](int c) { return cutTo(list.itemText(r, c), kCellChars); }));
    return lines;
}

ReportDialog::ReportDialog(HWND list, LONG source, ClientLib* lib)
    : Dialog(reportTemplate(), resources()), list_(list), source_(source), lib_(lib)
{
}

plat::Control* ReportDialog::sourceList() const
{
    if (source_ == kReportFromDesktop) {
        HWND window{};
        if (vyxdsktpcmd_libraryGetViewData(nullptr, nullptr, nullptr, &window,
                                           lib_ ? lib_->session.hdr.achName : nullptr, nullptr) != S_OK) {
            plat::tracef(trace(), plat::kTraceError,
                         "Function 'vyxdsktpcmd_libraryGetViewData' returned not successful.");
            return nullptr;
        }
        return plat::controlFromHandle(window);
    }
    return plat::controlFromHandle(list_);
}

bool ReportDialog::onInitDialog()
{
    setItemText(kReportSeparator, kDefaultSeparator);
    setChecked(kReportToClipboard, 1);
    setChecked(kReportAllRows, 1);
    bool selection = false;
    if (source_ == kReportFromDesktop) {
        utlVyxList selected{};
        selection = vyxdsktpcmd_documentGetDesktopDocList(&selected, 0, nullptr, 0, nullptr, nullptr) == S_OK &&
                    selected.dwNumInList > 0;
        vyxdmobj_DocIdListFree(&selected);
    } else if (const plat::Control* list = sourceList()) {
        selection = !list->selectedItems().empty();
    }
    enableControl(kReportSelectedRows, selection);
    SetToFields();
    return true;
}

// The file fields and the separator only for a report to a file.
void ReportDialog::SetToFields()
{
    const bool file = isChecked(kReportToFile) != 0;
    for (int id : {kReportPathLabel, kReportPath, kReportBrowse, kReportSeparatorLabel, kReportSeparator})
        enableControl(id, file);
}

HRESULT ReportDialog::GenerateReportFile(const std::string& path, const std::string& separator, bool titles,
                                         bool allRows)
{
    const plat::Control* list = sourceList();
    if (!list)
        return E_FAIL;
    if (list->columnCount() <= 0) {
        plat::tracef(trace(), plat::kTraceError, "'iNumCol' <= '0'.");
        return E_FAIL;
    }
    if (vyxutil_fileDoesFileExist(path.c_str()) == 1) {
        if (vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONQUESTION | plat::MB_YESNO,
                                       kReplaceCaption, kReplaceReportText, path.c_str()) != plat::IDYES)
            return E_FAIL;
        vyxutil_fileDeleteFile(path.c_str());
    }
    const std::vector<std::string> lines = reportLines(*list, separator, titles, allRows);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) {
        plat::tracef(trace(), plat::kTraceError, "Function '' returned NULL.");
        return E_FAIL;
    }
    for (const std::string& line : lines)
        out << line << "\r\n";
    out.close();
    if (!out) {
        std::error_code error;
        fs::remove(path, error);   // nothing half-written stays behind
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ReportDialog::DisplayReportToFile(const std::string& path)
{
    if (vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONQUESTION | plat::MB_YESNO, kOpenCaption,
                                   kOpenReportText, path.c_str()) != plat::IDYES)
        return S_OK;
    ObjectRecord clientCfg(libraryType(lib_), vyxDmObjTypeClientCfg);
    if (!clientCfg)
        return S_OK;
    LONG type = 0;
    char library[65] = {}, cacheMachine[kPathSize] = {}, soapUrl[kPathSize] = {}, user[65] = {}, group[65] = {};
    vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(clientCfg.get(), &type, library, cacheMachine, soapUrl, user,
                                                          group, lib_);
    const auto* table = reinterpret_cast<const ClientToolEntry*>(reinterpret_cast<const BYTE*>(clientCfg.get()) +
                                                                 kClientToolTable);
    vyxlaunchcmd_launchFile(path.c_str(), nullptr, nullptr, nullptr, 0, table, lib_, 1, handle());
    return S_OK;
}

HRESULT ReportDialog::DisplayReportToClipBoard(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size == 0) {
        plat::tracef(trace(), plat::kTraceError, "'lFileSize' <= '0'.");
        fs::remove(path, error);
        return E_FAIL;
    }
    // Read back in text mode: line ends become line feeds.
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            text += line + '\n';
        }
    }
    fs::remove(path, error);
    if (!plat::setClipboardText(text)) {
        plat::tracef(trace(), plat::kTraceError, "Function 'OpenClipboard' = '0'.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ReportDialog::ProcessReportToFileOrClipboard(bool toFile, bool titles, bool allRows)
{
    std::string path;
    std::string separator;
    if (toFile) {
        path = itemText(kReportPath);
        separator = cutTo(itemText(kReportSeparator), kSeparatorChars);
        if (separator.empty())
            separator = kDefaultSeparator;
    } else {
        char unique[kPathSize] = {};
        vyxutil_utlGenerateUniqueFileName(unique, sizeof unique, nullptr, ".rep");
        path = unique;
        separator = kClipboardSeparator;
    }
    if (path.empty())
        return E_FAIL;
    if (!hasExtension(path))
        path += separator == kDefaultSeparator ? ".csv" : ".rep";
    const fs::path given(path);
    std::error_code error;
    if (!given.has_parent_path() || !fs::is_directory(given.parent_path(), error)) {
        char folder[kPathSize] = {};
        if (vyxdmmsg_dialogsPickDirectory(folder, handle(), resources(), kReportFolderTitle) != S_OK || !folder[0])
            return E_FAIL;
        path = (fs::path(folder) / given.filename()).string();
    }
    if (toFile)
        setItemText(kReportPath, path);
    if (const HRESULT hr = GenerateReportFile(path, separator, titles, allRows); hr != S_OK) {
        if (!toFile)
            fs::remove(path, error);
        return hr;
    }
    return toFile ? DisplayReportToFile(path) : DisplayReportToClipBoard(path);
}

// The rows go to a printer or a PDF file, one line each.
HRESULT ReportDialog::ProcessReportToPrinter(bool titles, bool allRows)
{
    const plat::Control* list = sourceList();
    if (!list)
        return E_FAIL;
    plat::PrintTarget target;
    if (!plat::choosePrintTarget(handle(), &target))
        return S_OK;   // the user cancelled
    plat::PrintJob job;
    job.name = rscText(kPrintJobName);
    job.lines = reportLines(*list, kPrintSeparator, titles, allRows);
    if (job.lines.empty())
        return E_FAIL;
    if (!plat::printJob(target, job)) {
        plat::tracef(trace(), plat::kTraceError, "The report could not be printed.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ReportDialog::OnReport()
{
    const bool titles = isChecked(kReportTitles) != 0;
    const bool allRows = isChecked(kReportAllRows) != 0;
    if (isChecked(kReportToPrinter))
        return ProcessReportToPrinter(titles, allRows);
    return ProcessReportToFileOrClipboard(isChecked(kReportToFile) != 0, titles, allRows);
}

void ReportDialog::onCommand(UINT id)
{
    switch (id) {
    case kReportButton: lastResult = OnReport(); return;   // the dialog stays for another report
    case kReportBrowse: {
        char path[kPathSize] = {};
        vyxutil_utlSafeStrcpy(path, sizeof path, itemText(kReportPath).c_str());
        const std::string filter = rscText(kFileFilter);
        const std::string title = rscText(kBrowseTitle);
        if (vyxutil_fileFileOpen(path, filter.c_str(), title.c_str(), 0, 1) == S_OK)
            setItemText(kReportPath, path);
        return;
    }
    case kReportToClipboard:
    case kReportToFile:
    case kReportToPrinter: SetToFields(); return;
    default: Dialog::onCommand(id);
    }
}

} // namespace clcmd

HRESULT vyxreportcmd_cmdReport(HWND list, LONG source, HWND parent, ClientLib* lib)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL.");
        return E_FAIL;
    }
    ReportDialog dialog(list, source, lib);
    dialog.doModal(ownerOr(parent));
    return S_OK;
}

HRESULT vyxreportcmd_processPrintWnd(HWND window, const VyxRect* area)
{
    if (!window)
        return S_OK;
    plat::PrintTarget target;
    if (!plat::choosePrintTarget(window, &target))
        return S_OK;
    std::optional<plat::Image> shot = plat::windowPicture(window);
    if (!shot || shot->empty()) {
        plat::tracef(trace(), plat::kTraceError, "The window's picture could not be taken.");
        return S_OK;
    }
    // The area's right and bottom give the size, always from the window's corner.
    if (area && area->right > 0 && area->bottom > 0) {
        plat::Image part;
        part.width = std::min<int>(area->right, shot->width);
        part.height = std::min<int>(area->bottom, shot->height);
        part.pixels.resize(static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height));
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x)
                part.pixels[static_cast<std::size_t>(y) * part.width + x] = shot->pixel(x, y);
        shot = std::move(part);
    }
    plat::PrintJob job;
    job.name = rscText(kPrintJobName);
    job.picture = std::move(shot);
    if (!plat::printJob(target, job))
        plat::tracef(trace(), plat::kTraceError, "The window could not be printed.");
    return S_OK;
}
