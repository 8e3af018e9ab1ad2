// client/commands/xmlcmd.h — the XML import (68), export (69) and transform
// (71) commands: their dialogs as models, the status window the plug-ins
// write to, and the handlers. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "client/commands/xmlplugin.h"

#include <string>

namespace clcmd {

inline constexpr UINT kXmlImportDialog = 13000;
inline constexpr int kXmlImportOk = 13001;
inline constexpr int kXmlImportCfg = 13006;

inline constexpr UINT kXmlExportDialog = 13020;
inline constexpr int kXmlExportOk = 13021;
inline constexpr int kXmlExportFile = 13023;
inline constexpr int kXmlExportFolder = 13025;
inline constexpr int kXmlExportBrowse = 13026;
inline constexpr int kXmlExportCfg = 13028;

inline constexpr UINT kXmlTransformDialog = 13040;
inline constexpr int kXmlTransformOk = 13041;
inline constexpr int kXmlTransformCfg = 13043;
inline constexpr int kXmlTransformStyleSheet = 13045;
inline constexpr int kXmlTransformBrowse = 13046;
inline constexpr int kXmlTransformSelect = 13048;
inline constexpr int kXmlTransformOpenResult = 13049;

inline constexpr std::size_t kXmlCfgNameChars = 64;

// Picks the import configuration (kind 70).
class XmlImportDialog : public plat::Dialog {
public:
    explicit XmlImportDialog(ClientLib* lib);
    std::string cfgName;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    ClientLib* lib_;
};

// Picks the export configuration (kind 72), the output file name and folder.
class XmlExportDialog : public plat::Dialog {
public:
    explicit XmlExportDialog(ClientLib* lib);
    std::string cfgName;
    std::string fileName;
    std::string folder;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    ClientLib* lib_;
};

// Picks the export configuration and the style sheet (a file or a library
// document), and whether the result is opened.
class XmlTransformDialog : public plat::Dialog {
public:
    explicit XmlTransformDialog(ClientLib* lib);
    std::string cfgName;
    std::string styleSheet;
    std::string startFolder;
    int engine = kVyxXmlEngineProgram;
    int sourceKind = 0;   // 0 not chosen, kVyxXmlStyleSheetDocument, kVyxXmlStyleSheetFile
    DocId styleSheetDoc{};
    bool openResult = true;

    // Whether the outside engine program lies beside the client command library.
    static bool outsideEngineExists();

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    void browseFile();
    void selectFromLibrary();
    ClientLib* lib_;
};

} // namespace clcmd

// The status window of the plug-ins: opened with a title, one line per
// callback, closed after the plug-in returns.
QAN_EXPORT_C void vyxxml_xmlSetupDisplayDialog(HWND parent, UINT titleId);
QAN_EXPORT_C void vyxxml_xmlKillDisplayDialog(HWND parent);
QAN_EXPORT_C void vyxxmlcmd_xmlStatusMsg(HWND parent, const char* format, ...);

// Command handlers (refresh list, selection, command, parent, library).
QAN_EXPORT_C HRESULT vyxxmlcmd_cmdXMLImport(utlVyxList* refresh, utlVyxList* docs, DmCmd* cmd, HWND parent,
                                            ClientLib* lib);
QAN_EXPORT_C HRESULT vyxxmlcmd_cmdXMLExport(utlVyxList* refresh, utlVyxList* docs, DmCmd* cmd, HWND parent,
                                            ClientLib* lib);
QAN_EXPORT_C HRESULT vyxxmlcmd_cmdXMLTransform(utlVyxList* refresh, utlVyxList* docs, DmCmd* cmd, HWND parent,
                                               ClientLib* lib);
