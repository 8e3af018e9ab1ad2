// services/rendition/rnpdf.cpp — the PDF rendition: the document printed to
// a file through the print engine (a system printer or a print
// configuration), PostScript made PDF by the distiller (Ghostscript's
// pdfwrite, with the configuration's job options), then the watermarks
// stamped by the watermark driver
// QanAdobeDriver from a job file beside the PDF.

#include "services/rendition/rnpictures.h"

#include "services/engines/print/vyxpreng.h"

#include "core/objects/session/docprofile.h"
#include "core/util/file.h"
#include "core/util/fileprogram.h"
#include "core/util/filepath.h"
#include "core/util/formatmsg.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace rn {

namespace {

constexpr DWORD kPrintToFile = 1u << 0;
constexpr DWORD kMakePdf = 1u << 1;
constexpr DWORD kShellPrint = 1u << 2;
constexpr DWORD kByPrintCfg = 1u << 3;
constexpr DWORD kCustomApp = 1u << 4;
constexpr DWORD kPrinterWritesPdf = 1u << 5;
constexpr int kDistillerSeconds = 1000;
constexpr int kDriverSeconds = 1000;
constexpr const char* kDriverProgram = "QanAdobeDriver";
constexpr DWORD kColourMode = 2u << 6;
constexpr DWORD kPriority = 6u << 9;
// A print configuration's bit: print through the print system's own verb.
constexpr DWORD kPrintCfgShellPrint = 1u << 0;

std::string resourceText(UINT id)
{
    char text[261] = {};
    vyxutil_utlRscFormatMsg(text, sizeof text, messageModule(), id);
    return text;
}

bool exclusive(const std::string& path) { return vyxutil_fileExistsAndHaveExclusive(path.c_str()) == S_OK; }

HRESULT printRequestFrom(Object& request, const std::string& outputFile, RequestWork& w)
{
    (void)outputFile;
    if (!request)
        return E_OUTOFMEMORY;
    auto& r = request.as<PrintRequest>();
    r.dwOptions = kColourMode | kPriority;   // orientation 0, colour, not collated, priority 6
    r.lValue3 = 1;               // one copy
    r.docId = w.request->docId;
    return S_OK;
}

HRESULT printOnSystemPrinter(const std::string& outputFile, const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processPrintToFileUsingSystemPrinter");
    const RendType0& settings = w.cfg->rendition.type0;
    post(12345, 0, text(settings.achPath3).c_str());
    Object request(libTypeOf(w.lib()), vyxDmObjTypePrintRequest);
    if (const HRESULT hr = printRequestFrom(request, outputFile, w); FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "vyxrnprc_generateVyxPrintRequestFromRendRequest() failed.");
        return hr;
    }
    Object source(libTypeOf(w.lib()), vyxDmObjTypePrintCfg);
    Object cfg(libTypeOf(w.lib()), vyxDmObjTypePrintCfg);
    if (!source || !cfg)
        return E_OUTOFMEMORY;
    auto& printer = source.as<PrintCfg>().print.type2;
    put(printer.achText1, text(settings.achPath3));
    put(printer.achPath1, text(settings.achPath1));
    put(printer.achPath2, text(settings.achPath2));
    if (settings.dwOptions & kShellPrint)
        printer.dwFlag |= kPrintCfgShellPrint;
    const HRESULT hr = vyxpreng_generateVyxPrintPrintCfgForSystemPrinter(
        outputFile.c_str(), nullptr, &request.as<PrintRequest>(), &cfg.as<PrintCfg>(), nullptr, source.get(), 1);
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "vyxpreng_generateVyxPrintPrintCfgForSystemPrinter() failed.");
        return hr;
    }
    return vyxpreng_processPrint(outputFile.c_str(), documentFile.c_str(), &cfg.as<PrintCfg>(),
                                 &request.as<PrintRequest>(), w.session, vyxrnprc_serviceCheckForStop);
}

HRESULT printByPrintCfg(const std::string& outputFile, const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processPrintToFileUsingVyxPrintCfg");
    const std::string name = text(w.cfg->rendition.type0.achName);
    post(12346, 0, name.c_str());
    Object request(libTypeOf(w.lib()), vyxDmObjTypePrintRequest);
    if (const HRESULT hr = printRequestFrom(request, outputFile, w); FAILED(hr))
        return hr;
    Object cfg(libTypeOf(w.lib()), vyxDmObjTypePrintCfg, name.c_str());
    if (!cfg)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = cfgRead(cfg.get(), w.lib(), true); FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "vyxrnprc_cfgRead() failed.");
        return hr;
    }
    return vyxpreng_processPrint(outputFile.c_str(), documentFile.c_str(), &cfg.as<PrintCfg>(),
                                 &request.as<PrintRequest>(), w.session, vyxrnprc_serviceCheckForStop);
}

HRESULT printToFile(std::string& printed, const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processPrintToFile");
    const DWORD settings = w.cfg->rendition.type0.dwOptions;
    const bool pdfPrinter = (settings & kPrinterWritesPdf) != 0;
    const std::string name = resourceText(pdfPrinter ? 12322 : 12321);
    if (name.empty())
        return E_FAIL;
    const std::string output = (fs::path(documentFile).parent_path() / name).string();
    if (FAILED(vyxpreng_fileTryToDeleteByDelay(output.c_str(), 600))) {
        post(11651, 0, output.c_str());
        return E_FAIL;
    }
    const HRESULT hr = (settings & kByPrintCfg) ? printByPrintCfg(output, documentFile, w)
                                                : printOnSystemPrinter(output, documentFile, w);
    if (FAILED(hr) || hr == kPrintStopped) {
        QAN_TRACE_ERROR(processLog(), "Print to file failed.");
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (!exclusive(output)) {
        post(12382, 0, output.c_str());
        QAN_TRACE_ERROR(processLog(), "Output file not found.");
        return E_FAIL;
    }
    printed = withExtension(documentFile, pdfPrinter ? "PDF" : "PS");
    std::error_code ec;
    fs::rename(output, printed, ec);
    return ec ? E_FAIL : S_OK;
}

// Ghostscript's arguments: the job options (distiller parameters, written
// as PostScript) run before the document. A "%" of the output path would
// read as a page number's place.
std::vector<std::string> distillerArguments(const std::string& pdf, const std::string& postScript,
                                            const std::string& jobOptions)
{
    const auto file = [](const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; };
    std::string output;
    for (char ch : pdf) {
        output.push_back(ch);
        if (ch == '%')
            output.push_back('%');
    }
    std::vector<std::string> arguments{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                       "-sOutputFile=" + output};
    if (!jobOptions.empty())
        arguments.push_back(file(jobOptions));
    arguments.push_back(file(postScript));
    return arguments;
}

HRESULT distill(const std::string& pdf, const std::string& postScript, const std::string& jobOptions)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processPDFGenerationUsingDistiller");
    post(12348, 0);
    std::error_code ec;
    if (!fs::is_regular_file(postScript, ec) || fs::file_size(postScript, ec) == 0) {
        QAN_TRACE_ERROR(processLog(), "Postscript file is empty.");
        return E_FAIL;
    }
    if (!jobOptions.empty() && !fs::is_regular_file(jobOptions, ec)) {
        post(40406, 0, jobOptions.c_str());
        return E_FAIL;
    }
    char program[261] = {};
    const std::string distiller = resourceText(12320);
    if (distiller.empty() || FAILED(vyxutil_fileGetExecutablePathFromRegistry(program, distiller.c_str()))) {
        post(12122, 0, 2u, distiller.c_str());
        return E_FAIL;
    }
    // The distiller's arguments go one by one, never through a shell.
    executeApplication(program, distillerArguments(pdf, postScript, jobOptions), kDistillerSeconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!fs::exists(pdf, ec)) {
        QAN_TRACE_ERROR(processLog(), "PDF file does not exist.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT makePdf(std::string& pdf, const std::string& printed, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processPDFGeneration");
    const DWORD settings = w.cfg->rendition.type0.dwOptions;
    pdf = printed;
    if (!(settings & kPrinterWritesPdf)) {
        pdf = withExtension(printed, "PDF");
        if (!(settings & kCustomApp)) {
            if (const HRESULT hr = distill(pdf, printed, text(w.cfg->rendition.type0.achPath6)); FAILED(hr))
                return hr;
        } else {
            post(12349, 0);
        }
    } else if (settings & kCustomApp) {
        post(12349, 0);
    }
    if (!exclusive(pdf)) {
        post(12383, 0, pdf.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT applyWatermarks(const std::string& pdf, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processPDFWatermarks");
    const std::string jobFile = withExtension(pdf, "ini");
    plat::profileWriteString("System", "ExternalMsgs", w.session->statusWindow, jobFile.c_str());
    const RendType0& settings = w.cfg->rendition.type0;
    bool any = false;
    for (const RendChannel& e : settings.channels)
        any = any || !text(e.achName1).empty();
    if (!any)
        return S_OK;
    post(12366, 0);
    post(11602, 0);
    Object profile(libTypeOf(w.lib()), vyxDmObjTypeDocProfile);
    const HRESULT read = profile ? cmdDocProfile(profile.get(), &w.request->docId, 1, w.lib()) : E_OUTOFMEMORY;
    if (FAILED(read)) {
        QAN_TRACE_ERROR(processLog(), "The document's profile could not be read.");
        post(11648, 0, static_cast<unsigned>(read));
        return read;
    }
    std::vector<plat::ProfileWrite> writes{{"Watermarks", "PDF File", pdf}};
    for (const auto& [key, value] :
         watermarkKeys(settings.channels, kRendChannelCount, [&](const std::string& text) {
             char buffer[513] = {};
             vyxutil_utlSafeStrcpy(buffer, sizeof buffer, text.c_str());
             vyxdmobj_DocProfileModifyString(buffer, sizeof buffer, profile.get());
             return std::string(buffer);
         }))
        writes.push_back({"Watermarks", key, value});
    plat::profileWriteStrings(writes, jobFile.c_str());
    const std::string driver = (fs::path(plat::moduleFolder()) / kDriverProgram).string();
    if (const DWORD error = executeApplication(driver, {jobFile}, kDriverSeconds))
        return plat::hresultFromWin32(error);
    // The driver's answer counts: a PDF without its watermarks is no rendition.
    return lastExitCode() == 0 ? S_OK : E_FAIL;
}

} // namespace

HRESULT generatePdf(std::string& pdfFile, const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_generatePDFRenditions");
    const DWORD settings = w.cfg->rendition.type0.dwOptions;
    std::string printed;
    if (!(settings & kPrintToFile)) {
        // Without printing there is no print output to make a PDF from.
        QAN_TRACE_ERROR(processLog(), "The configuration does not print to a file.");
        post(12382, 0, documentFile.c_str());
        return E_FAIL;
    }
    post(12341, 0);
    if (const HRESULT hr = printToFile(printed, documentFile, w); FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "vyxrnprc_processPrintToFile() failed.");
        return hr;
    }
    if (serviceStopping())
        return S_FALSE;
    pdfFile = printed;
    if (settings & kMakePdf) {
        post(12342, 0);
        // Made under a unique name, then both files take the document's base name.
        const fs::path folder = fs::path(printed).parent_path();
        const std::string extension = fs::path(printed).extension().string();
        char unique[261] = {};
        if (FAILED(vyxutil_utlGenerateUniqueFileName(unique, sizeof unique, folder.c_str(),
                                                     extension.empty() ? "" : extension.c_str() + 1)))
            return E_FAIL;
        std::error_code ec;
        fs::rename(printed, unique, ec);
        if (ec)
            return E_FAIL;
        std::string made;
        const HRESULT hr = makePdf(made, unique, w);
        fs::rename(unique, printed, ec);
        if (FAILED(hr)) {
            QAN_TRACE_ERROR(processLog(), "PDF generation failed.");
            return hr;
        }
        pdfFile = withExtension(printed, fs::path(made).extension().string().substr(1));
        if (made != pdfFile)
            fs::rename(made, pdfFile, ec);
    }
    if (serviceStopping())
        return S_FALSE;
    std::error_code ec;
    if (!fs::exists(pdfFile, ec)) {
        QAN_TRACE_ERROR(processLog(), "Print output file not found.");
        post(12382, 0, pdfFile.c_str());
        return E_FAIL;
    }
    if (const HRESULT hr = applyWatermarks(pdfFile, w); FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The watermarks could not be applied.");
        return hr;
    }
    return S_OK;
}

} // namespace rn
