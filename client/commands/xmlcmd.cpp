// client/commands/xmlcmd.cpp — the XML import (68), export (69) and transform
// (71) commands. The client only asks the user, keeps a status window open
// and remembers folders; the XML plug-in modules, loaded by name at every
// run, do the work.

#include "client/commands/xmlcmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/dutl/dutl.h"
#include "core/util/file.h"
#include "core/util/filedialog.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/fileprogram.h"
#include "core/util/formatmsg.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/system.h"

#include <cstdarg>
#include <filesystem>
#include <memory>
#include <new>

using namespace clcmd;
using plat::ControlKind;
namespace style = plat::style;

namespace {

constexpr UINT kImportStatusTitle = 13005;
constexpr UINT kExportStatusTitle = 13015;
constexpr UINT kTransformStatusTitle = 13024;
constexpr UINT kImportFileTitle = 13000;
constexpr UINT kImportFileFilter = 13001;
constexpr UINT kSecondFileTitle = 13003;
constexpr UINT kSecondFileFilter = 13004;
constexpr UINT kExportFolderTitle = 13010;
constexpr UINT kExportCaption = 13011;
constexpr UINT kNoOutputFileText = 13012;
constexpr UINT kNoExportCfgText = 13013;
constexpr UINT kOtherLibraryText = 13014;
constexpr UINT kReplaceFileText = 10240;   // "The file %1 exists already. Replace it?"
constexpr UINT kReplaceCaption = 2049;
constexpr UINT kTransformCaption = 13021;
constexpr UINT kTransformNoCfgText = 13023;
constexpr UINT kStyleSheetTitle = 13029;
constexpr UINT kNoStyleSheetText = 13030;
constexpr UINT kStyleSheetFilter = 18011;
constexpr UINT kOutsideEngineFile = 18012;
constexpr UINT kXmlLibraryCaption = 100;
constexpr UINT kStatusLineText = 2504;   // "%1"

constexpr const char* kImportModule = "QanXMLIn.dll";
constexpr const char* kExportModule = "QanXMLOt.dll";
constexpr const char* kTransformModule = "QanXMLXfrm.dll";

constexpr std::size_t kImportReaderInputKind = 1224;   // import configuration: reader input kind
constexpr DWORD kReaderNeedsSecondFile = 3;
constexpr DWORD kImportBufferSize = 200000;
constexpr const char* kFileSeparator = "|";
constexpr std::size_t kStatusLineSize = 2049;
constexpr std::size_t kDocIdTextSize = 513;
constexpr DWORD kStyleSheetSelection = 0x270;

// Client configuration: the copy command's folder settings.
constexpr std::size_t kXmlClientCopyOptions = 1620;   // flag word, then the default folder
constexpr std::size_t kXmlClientCopyFolder = 1624;
constexpr std::size_t kClientFolderSize = 256;
constexpr LONG kCopyCmdId = 13;

constexpr SHORT kStatusDisplayShown = 1;
LONG statusOpened = 0;

const char* cutText(std::string& text, std::size_t chars)
{
    if (text.size() > chars)
        text.resize(chars);
    return text.c_str();
}

// Fills a combo box with the names of all configurations of a kind.
void fillCfgNames(plat::Control* combo, const ClientLib* lib, LONG kind)
{
    if (!combo || !lib)
        return;
    utlVyxList names{};
    const CacheKeys keys = cacheKeys(lib);
    vyxcache_clientReadObjectNamesList(&names, keys.library, keys.cacheMachine, keys.soapUrl, kind);
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    for (DWORD i = 0; entries && i < names.dwNumInList; ++i) {
        const std::string name = fieldText(&entries[i], offsetof(DmObjHeader, achName), 65);
        if (!name.empty())
            combo->addItem(name);
    }
    vyxdmobj_PartialObjectListFree(&names);
}

std::string comboText(plat::Window& dialog, int id)
{
    plat::Control* combo = dialog.control(id);
    std::string text = combo ? combo->text() : std::string();
    cutText(text, kXmlCfgNameChars);
    return text;
}

// The library's driver for the length of a command: activated here when it
// had none, and then released again.
class DriverForCommand {
public:
    DriverForCommand(ClientLib* lib, HWND parent) : lib_(lib)
    {
        if (!lib_->pIVyxDmsLibrary.get())
            activated_ = vyxlibmg_libraryObjectActivate(lib_, 1, parent) == S_OK;
    }
    ~DriverForCommand()
    {
        if (activated_)
            vyxlibmg_libraryObjectRelease(lib_);
    }
    DriverForCommand(const DriverForCommand&) = delete;
    DriverForCommand& operator=(const DriverForCommand&) = delete;

private:
    ClientLib* lib_;
    bool activated_ = false;
};

// A plug-in module loaded by name for one run, freed at the end.
class PluginModule {
public:
    explicit PluginModule(const char* file)
        : module_(vyxutil_fileLoadDLL(file, plat::moduleOfAddress(reinterpret_cast<const void*>(&trace))))
    {
    }
    ~PluginModule()
    {
        if (module_)
            plat::unloadModule(module_);
    }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The entry point, or null with the trace of what was missing.
    template <class Entry>
    Entry entry(const char* name) const
    {
        if (!module_) {
            plat::tracef(trace(), plat::kTraceData, "'hXMLHandlerDll' <= NULL.");
            return nullptr;
        }
        auto found = plat::moduleFunction<Entry>(module_, name);
        if (!found)
            plat::tracef(trace(), plat::kTraceError, "Function 'GetProcAddress' returned NULL.");
        return found;
    }

private:
    plat::ModuleHandle module_;
};

// The status window around one plug-in call.
class StatusAround {
public:
    StatusAround(HWND parent, UINT title) : parent_(parent) { vyxxml_xmlSetupDisplayDialog(parent, title); }
    ~StatusAround() { vyxxml_xmlKillDisplayDialog(parent_); }
    StatusAround(const StatusAround&) = delete;
    StatusAround& operator=(const StatusAround&) = delete;

private:
    HWND parent_;
};

bool readCfg(DmObj* object, const ClientLib* lib, LONG kind, const std::string& name)
{
    const CacheKeys keys = cacheKeys(lib);
    if (vyxcache_clientReadObject(object, keys.library, keys.cacheMachine, keys.soapUrl, kind, name.c_str()) ==
        S_OK)
        return true;
    plat::tracef(trace(), plat::kTraceError, "Function 'vyxcache_clientReadObject' returned not successful.");
    return false;
}

// The first selected document of a command that needs a library and one;
// null with the trace of what is missing. The plug-ins are never handed a
// missing document.
const DocId* libraryAndDocument(const ClientLib* lib, utlVyxList* docs)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL.");
        return nullptr;
    }
    if (!docs || docs->dwNumInList == 0 || !docs->pArray.get()) {
        plat::tracef(trace(), plat::kTraceError, "'pDocIdList->dwNumInList' <= '0'.");
        return nullptr;
    }
    return static_cast<const DocId*>(docs->pArray.get());
}

std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// The transform's output folder: the copy command's folder rule.
HRESULT transformOutputFolder(std::string& folder, const DmObj* clientCfg, const DmCmd* cmd, HWND parent,
                              ClientLib* lib)
{
    folder.clear();
    char path[kPathSize] = {};
    const DWORD copyOptions = wordAt(clientCfg, kXmlClientCopyOptions);
    if (copyOptions & 0x1) {
        LONG ask = 0;
        if (copyOptions & 0x2)
            vyxutilcmd_userprefGetPathByCmdId(path, &ask, kCopyCmdId, parent, lib);
        else
            ask = (wordAt(cmd, kCmdOptionsBlock) & 0x1) ? 1 : 0;
        if (ask) {
            path[0] = '\0';
            vyxutilcmd_inifileGetPathByCmdId(path, kCopyCmdId, parent);
        }
        folder = path;
    }
    if (folder.empty()) {
        folder = fieldText(clientCfg, kXmlClientCopyFolder, kClientFolderSize);
        if (folder.empty()) {
            path[0] = '\0';
            if (vyxutilcmd_inifileGetPathByCmdId(path, kCopyCmdId, parent) != S_OK) {
                plat::tracef(trace(), plat::kTraceData,
                             "Function 'vyxutilcmd_inifileGetPathByCmdId' returned NULL.");
                return E_FAIL;
            }
            folder = path;
        }
    }
    if (folder.empty())
        folder = plat::tempFolder();
    return S_OK;
}

} // namespace

// ---- The status window --------------------------------------------------------------------

void vyxxml_xmlSetupDisplayDialog(HWND parent, UINT titleId)
{
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(kStatusDisplayShown);
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &statusOpened, resources(), kVyxStatusClear, 0, 0);
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &statusOpened, resources(), kVyxStatusSetText, 0, titleId);
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &statusOpened, resources(), kVyxStatusToTop, 0, 0);
}

void vyxxml_xmlKillDisplayDialog(HWND parent)
{
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &statusOpened, resources(), kVyxStatusClose, 0, 0);
}

void vyxxmlcmd_xmlStatusMsg(HWND parent, const char* format, ...)
{
    if (!format)
        return;
    char line[kStatusLineSize] = {};
    va_list arguments;
    va_start(arguments, format);
    vyxutil_utlVFormatMsg(line, sizeof line, format, arguments);
    va_end(arguments);
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &statusOpened, resources(), kVyxStatusAddLine, 0, kStatusLineText,
                                     line);
}

// ---- Dialogs --------------------------------------------------------------------------------

namespace clcmd {

namespace {

const plat::DialogTemplate& importTemplate()
{
    static const plat::DialogTemplate tpl{kXmlImportDialog,
                                          "XML Import",
                                          {
                                              {13002, ControlKind::kStatic, "Import configuration:"},
                                              {kXmlImportCfg, ControlKind::kCombo},
                                              {kXmlImportOk, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          },
                                          kXmlImportDialog};
    return tpl;
}

const plat::DialogTemplate& exportTemplate()
{
    static const plat::DialogTemplate tpl{kXmlExportDialog,
                                          "XML Export",
                                          {
                                              {13027, ControlKind::kStatic, "Export configuration:"},
                                              {kXmlExportCfg, ControlKind::kCombo},
                                              {13022, ControlKind::kStatic, "Output file name:"},
                                              {kXmlExportFile, ControlKind::kEdit},
                                              {13024, ControlKind::kStatic, "Output folder:"},
                                              {kXmlExportFolder, ControlKind::kEdit},
                                              {kXmlExportBrowse, ControlKind::kButton, "Browse..."},
                                              {kXmlExportOk, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          },
                                          kXmlExportDialog};
    return tpl;
}

const plat::DialogTemplate& transformTemplate()
{
    static const plat::DialogTemplate tpl{
        kXmlTransformDialog,
        "XML Transform",
        {
            {13042, ControlKind::kStatic, "Export configuration:"},
            {kXmlTransformCfg, ControlKind::kCombo},
            {13044, ControlKind::kStatic, "Style sheet:"},
            {kXmlTransformStyleSheet, ControlKind::kEdit},
            {kXmlTransformBrowse, ControlKind::kButton, "File..."},
            {kXmlTransformSelect, ControlKind::kButton, "Library..."},
            {kXmlTransformOpenResult, ControlKind::kCheckBox, "Open the result"},
            {kXmlTransformOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        },
        kXmlTransformDialog};
    return tpl;
}

} // namespace

XmlImportDialog::XmlImportDialog(ClientLib* lib) : Dialog(importTemplate(), resources()), lib_(lib) {}

bool XmlImportDialog::onInitDialog()
{
    fillCfgNames(control(kXmlImportCfg), lib_, vyxDmObjTypeXMLImportCfg);
    return true;
}

void XmlImportDialog::onCommand(UINT id)
{
    if (id == kXmlImportOk) {
        cfgName = comboText(*this, kXmlImportCfg);
        endDialog(plat::IDOK);
        return;
    }
    Dialog::onCommand(id);
}

XmlExportDialog::XmlExportDialog(ClientLib* lib) : Dialog(exportTemplate(), resources()), lib_(lib) {}

bool XmlExportDialog::onInitDialog()
{
    setItemText(kXmlExportFolder, folder);
    setItemText(kXmlExportFile, fileName);
    fillCfgNames(control(kXmlExportCfg), lib_, vyxDmObjTypeXMLExportCfg);
    return true;
}

void XmlExportDialog::onCommand(UINT id)
{
    if (id == kXmlExportBrowse) {
        char path[kPathSize] = {};
        vyxutil_utlSafeStrcpy(path, sizeof path, itemText(kXmlExportFolder).c_str());
        if (vyxdmmsg_dialogsPickDirectory(path, handle(), resources(), kExportFolderTitle) == S_OK)
            folder = path;
        setItemText(kXmlExportFolder, folder);
        return;
    }
    if (id == kXmlExportOk) {
        std::string file = itemText(kXmlExportFile);
        std::string where = itemText(kXmlExportFolder);
        const std::string cfg = comboText(*this, kXmlExportCfg);
        if (file.empty()) {
            vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONEXCLAMATION, kExportCaption,
                                       kNoOutputFileText);
            plat::tracef(trace(), plat::kTraceData, "No XML output file was specified.");
            return;
        }
        if (cfg.empty()) {
            vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONEXCLAMATION, kExportCaption,
                                       kNoExportCfgText);
            plat::tracef(trace(), plat::kTraceData, "No XML Map configuration was specified.");
            return;
        }
        fileName = cutText(file, kPathSize - 1);
        folder = cutText(where, kPathSize - 1);
        // The export writes its document over a file of that name: the
        // person says whether it may, or names another.
        const std::string target = (std::filesystem::path(folder) / fileName).string();
        if (vyxutil_fileDoesFileExist(target.c_str()) == 1 &&
            vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONQUESTION | plat::MB_YESNO, kReplaceCaption,
                                       kReplaceFileText, target.c_str()) != plat::IDYES)
            return;
        cfgName = cfg;
        endDialog(plat::IDOK);
        return;
    }
    Dialog::onCommand(id);
}

XmlTransformDialog::XmlTransformDialog(ClientLib* lib) : Dialog(transformTemplate(), resources()), lib_(lib) {}

bool XmlTransformDialog::outsideEngineExists()
{
    const std::string program = rscText(kOutsideEngineFile);
    if (program.empty() || program.find_first_of("/\\") != std::string::npos)
        return false;
    const std::string own =
        plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&trace)));
    if (own.empty())
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(own).parent_path() / program, error);
}

bool XmlTransformDialog::onInitDialog()
{
    fillCfgNames(control(kXmlTransformCfg), lib_, vyxDmObjTypeXMLExportCfg);
    openResult = true;
    setChecked(kXmlTransformOpenResult, 1);
    engine = outsideEngineExists() ? kVyxXmlEngineProgram : kVyxXmlEngineParser;
    return true;
}

void XmlTransformDialog::browseFile()
{
    char path[kPathSize] = {};
    const std::string filter = rscText(kStyleSheetFilter);
    const std::string title = rscText(kStyleSheetTitle);
    if (vyxutil_fileFileOpenIn(path, filter.c_str(), title.c_str(), 1, 1, startFolder.c_str()) != S_OK)
        return;
    styleSheet = path;
    setItemText(kXmlTransformStyleSheet, styleSheet);
    sourceKind = kVyxXmlStyleSheetFile;
}

void XmlTransformDialog::selectFromLibrary()
{
    utlVyxList chosen{};
    LONG status = 0;
    ClientLib from{};   // the library the chosen documents belong to
    vyxdsktpcmd_documentSelectDocuments(&chosen, &from, 1, nullptr, nullptr, kStyleSheetSelection, &status, handle(),
                                        nullptr);
    const DocId* first = static_cast<const DocId*>(chosen.pArray.get());
    const bool sameLibrary = equalsIgnoringCase(from.session.hdr.achName, lib_->session.hdr.achName);
    vyxdmobj_ClientLibFree(&from);
    if (chosen.dwNumInList == 0 || !first) {
        plat::tracef(trace(), plat::kTraceError, "'docIdList.dwNumInList' <= '0'.");
        vyxdmobj_DocIdListFree(&chosen);
        return;
    }
    if (!sameLibrary) {
        vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONSTOP, kXmlLibraryCaption, kOtherLibraryText,
                                   lib_->session.hdr.achName);
        plat::tracef(trace(), plat::kTraceError, "The Style Sheet must be selected from library [%s].",
                     lib_->session.hdr.achName);
        vyxdmobj_DocIdListFree(&chosen);
        return;
    }
    styleSheetDoc = *first;
    sourceKind = kVyxXmlStyleSheetDocument;
    char text[kDocIdTextSize] = {};
    vyxdmobj_DocIdToString(&styleSheetDoc, text, sizeof text, ':');
    setItemText(kXmlTransformStyleSheet, text);
    vyxdmobj_DocIdListFree(&chosen);
}

void XmlTransformDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kXmlTransformOpenResult && event.kind == plat::ControlEvent::kClicked)
        openResult = isChecked(kXmlTransformOpenResult) != 0;
    Dialog::onEvent(event);
}

void XmlTransformDialog::onCommand(UINT id)
{
    switch (id) {
    case kXmlTransformBrowse: browseFile(); return;
    case kXmlTransformSelect: selectFromLibrary(); return;
    case kXmlTransformOpenResult: return;
    case kXmlTransformOk: {
        std::string sheet = itemText(kXmlTransformStyleSheet);
        const std::string cfg = comboText(*this, kXmlTransformCfg);
        if (sheet.empty() || cfg.empty()) {
            vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_ICONEXCLAMATION, kTransformCaption,
                                       sheet.empty() ? kNoStyleSheetText : kTransformNoCfgText);
            return;
        }
        styleSheet = cutText(sheet, kPathSize - 1);
        cfgName = cfg;
        endDialog(plat::IDOK);
        return;
    }
    default: Dialog::onCommand(id);
    }
}

} // namespace clcmd

// ---- Import (68) ----------------------------------------------------------------------------

HRESULT vyxxmlcmd_cmdXMLImport(utlVyxList*, utlVyxList*, DmCmd*, HWND parent, ClientLib* lib)
{
    if (!lib) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL.");
        return E_FAIL;
    }
    const HWND owner = ownerOr(parent);
    XmlImportDialog dialog(lib);
    if (dialog.doModal(owner) != plat::IDOK)
        return E_FAIL;

    DriverForCommand driver(lib, owner);
    PluginModule module(kImportModule);
    const auto import = module.entry<VyxXmlImportEntry>("vyxxml_xmlImport");
    if (!import)
        return E_FAIL;

    // The chosen names, joined; a smaller buffer when memory is short.
    std::unique_ptr<char[]> buffer;
    DWORD size = kImportBufferSize;
    while (size > 0 && !(buffer = std::unique_ptr<char[]>(new (std::nothrow) char[size]())))
        size = size * 2 / 3;
    if (!buffer)
        return E_OUTOFMEMORY;
    char start[kPathSize] = {};
    vyxutilcmd_inifileGetLastDirectoryByCmdId(start, 68, 1);
    if (!start[0])
        vyxutil_utlSafeStrcpy(start, sizeof start, (std::filesystem::current_path().string() + "/").c_str());
    vyxutil_utlSafeStrcpy(buffer.get(), size, start);
    const std::string title = rscText(kImportFileTitle);
    const std::string filter = rscText(kImportFileFilter);
    if (vyxdutl_fileMultiFileOpen(buffer.get(), size, title.c_str(), filter.c_str(), 0, 1, kFileSeparator, owner) ==
        0)
        return S_OK;

    ObjectRecord cfg(libraryType(lib), vyxDmObjTypeXMLImportCfg);
    if (!cfg || !readCfg(cfg.get(), lib, vyxDmObjTypeXMLImportCfg, dialog.cfgName))
        return E_FAIL;
    const bool needsSecondFile = wordAt(cfg.get(), kImportReaderInputKind) == kReaderNeedsSecondFile;

    HRESULT result = E_FAIL;
    for (int index = 0;; ++index) {
        char file[kPathSize] = {};
        vyxdutl_fileGetFileFromBufferByIndex(file, index, buffer.get(), 0, kFileSeparator);
        std::string name = file;
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty()) {
            plat::tracef(trace(), plat::kTraceData, "'achAddXMLSpec' lenght <= '0'.");
            break;
        }
        char second[kPathSize] = {};
        if (needsSecondFile) {
            const std::string secondTitle = rscText(kSecondFileTitle);
            const std::string secondFilter = rscText(kSecondFileFilter);
            if (vyxdutl_fileFileSelect(second, secondTitle.c_str(), secondFilter.c_str(), 1, owner) != S_OK) {
                plat::tracef(trace(), plat::kTraceError, "Function 'vyxdutl_fileFileSelect' returned not successful.");
                break;
            }
        }
        {
            StatusAround status(owner, kImportStatusTitle);
            result = import(lib, owner, vyxxmlcmd_xmlStatusMsg, name.c_str(), second, dialog.cfgName.c_str());
        }
        // No folder is kept for the import: the call stores nothing.
        std::string folder = folderOf(name);
        vyxutilcmd_inifileGetLastDirectoryByCmdId(folder.data(), 68, 0);
    }
    return result;
}

// ---- Export (69) ----------------------------------------------------------------------------

HRESULT vyxxmlcmd_cmdXMLExport(utlVyxList*, utlVyxList* docs, DmCmd*, HWND parent, ClientLib* lib)
{
    const DocId* document = libraryAndDocument(lib, docs);
    if (!document)
        return E_FAIL;
    const HWND owner = ownerOr(parent);
    char remembered[kPathSize] = {};
    vyxutilcmd_inifileGetLastDirectoryByCmdId(remembered, 69, 1);
    std::string folder = remembered;
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/') && folder.size() > 1)
        folder.pop_back();
    if (folder.empty())
        folder = std::filesystem::current_path().string();

    XmlExportDialog dialog(lib);
    dialog.folder = folder;
    if (dialog.doModal(owner) != plat::IDOK)
        return E_FAIL;
    std::string stored = dialog.folder;
    vyxutilcmd_inifileGetLastDirectoryByCmdId(stored.data(), 69, 0);

    DriverForCommand driver(lib, owner);
    PluginModule module(kExportModule);
    const auto exportDocument = module.entry<VyxXmlExportEntry>("vyxxml_xmlExport");
    if (!exportDocument)
        return E_FAIL;
    ObjectRecord cfg(libraryType(lib), vyxDmObjTypeXMLExportCfg);
    if (!cfg || !readCfg(cfg.get(), lib, vyxDmObjTypeXMLExportCfg, dialog.cfgName))
        return E_FAIL;
    StatusAround status(owner, kExportStatusTitle);
    return exportDocument(lib, owner, vyxxmlcmd_xmlStatusMsg, document, dialog.fileName.c_str(),
                          dialog.folder.c_str(), dialog.cfgName.c_str());
}

// ---- Transform (71) -------------------------------------------------------------------------

HRESULT vyxxmlcmd_cmdXMLTransform(utlVyxList*, utlVyxList* docs, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const DocId* document = libraryAndDocument(lib, docs);
    if (!document || !cmd)
        return E_FAIL;
    const HWND owner = ownerOr(parent);
    XmlTransformDialog dialog(lib);
    char start[kPathSize] = {};
    vyxutilcmd_inifileGetLastDirectoryByCmdId(start, 71, 1);
    dialog.startFolder = start;
    if (dialog.doModal(owner) != plat::IDOK)
        return E_FAIL;
    std::string stored = dialog.startFolder;
    vyxutilcmd_inifileGetLastDirectoryByCmdId(stored.data(), 71, 0);

    DriverForCommand driver(lib, owner);
    PluginModule module(kTransformModule);
    const auto transform = module.entry<VyxXmlTransformEntry>("vyxxml_xmlTransform");
    if (!transform)
        return E_FAIL;
    ObjectRecord clientCfg(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!clientCfg)
        return E_OUTOFMEMORY;
    LONG type = 0;
    char library[65] = {}, cacheMachine[kPathSize] = {}, soapUrl[kPathSize] = {}, user[65] = {}, group[65] = {};
    vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(clientCfg.get(), &type, library, cacheMachine, soapUrl,
                                                          user, group, lib);

    const void* styleSheet = nullptr;
    if (dialog.sourceKind == kVyxXmlStyleSheetFile)
        styleSheet = dialog.styleSheet.c_str();
    else if (dialog.sourceKind == kVyxXmlStyleSheetDocument)
        styleSheet = &dialog.styleSheetDoc;

    std::string base;
    if (transformOutputFolder(base, clientCfg.get(), cmd, owner, lib) != S_OK)
        return E_FAIL;
    char folder[kPathSize] = {};
    char page[kPathSize] = {};
    if (vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, base.c_str()) != S_OK ||
        vyxutil_utlGenerateUniqueFileName(page, sizeof page, folder, ".html") != S_OK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxutil_fileCreateUniqueTempDir' returned not successful.");
        return E_FAIL;
    }
    HRESULT result = E_FAIL;
    {
        StatusAround status(owner, kTransformStatusTitle);
        result = transform(lib, owner, vyxxmlcmd_xmlStatusMsg, kVyxXmlSourceExport, document, dialog.cfgName.c_str(),
                           dialog.sourceKind, styleSheet, kVyxXmlDestinationFile, page, dialog.engine);
    }
    if (dialog.openResult)
        vyxutil_fileExecuteURL(page, nullptr);
    return result;
}
