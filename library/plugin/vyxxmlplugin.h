// library/plugin/vyxxmlplugin.h — the entry points of the XML plug-in modules
// ("QanXMLIn", "QanXMLOt", "QanXMLXfrm", and the import chain's stage
// modules "QanInRdr", "QanInSel", "QanInStr") as their callers bind them by
// name, and the status callback they report through. Header only: the
// callers and the plug-ins include it alike.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "platform/types.h"
#include "platform/window.h"

namespace plat {
class XmlDocument;
}

// The status callback: format is a message-style text ("%1", "%2" ...) with
// its inserts, zero to three strings, as the further arguments. The context
// the caller handed the plug-in comes back as its first argument.
using VyxXmlStatusCallback = void (*)(plat::HWND context, const char* format, ...);

// Transform source kinds: a library document copied out, none, an export
// through XML export settings, a file path.
inline constexpr int kVyxXmlSourceDocument = 1;
inline constexpr int kVyxXmlSourceNone = 2;
inline constexpr int kVyxXmlSourceExport = 3;
inline constexpr int kVyxXmlSourceFile = 4;
// Transform destination kind: the output copied to the destination file.
inline constexpr int kVyxXmlDestinationFile = 4;
// Style sheet kinds: a library document id, or a file path.
inline constexpr int kVyxXmlStyleSheetDocument = 1;
inline constexpr int kVyxXmlStyleSheetFile = 4;
// Transform engines: the XML parser's own XSLT processor, or the outside
// engine program.
inline constexpr int kVyxXmlEngineParser = 1;
inline constexpr int kVyxXmlEngineProgram = 2;

// "vyxxml_xmlImport": the import chain. 0, or E_FAIL when the import did not
// run through; every detail goes to the status callback.
using VyxXmlImportEntry = int (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                  const char* xmlFile, const char* secondFile, const char* importCfgName);
// "vyxxml_xmlExport": 0, or an error HRESULT; writes outputFolder joined with
// outputFileName.
using VyxXmlExportEntry = HRESULT (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                      const DocId* document, const char* outputFileName, const char* outputFolder,
                                      const char* exportCfgName);
// "vyxxml_xmlTransform": 0, or an error HRESULT; xsl is a DocId (kind 1), a
// path (kind 4) or null.
using VyxXmlTransformEntry = HRESULT (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                         int sourceKind, const DocId* source, const char* exportCfgName, int xslKind,
                                         const void* xsl, int destKind, const char* destFile, int engine);

// The import chain's stages. Each takes a counted reference to the chain's
// document and releases it before it returns.
// "vyxxml_xmlRead": fills the document from the input file; 0 lets the
// later stages run.
using VyxXmlReadEntry = int (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status, const char* xmlFile,
                                const char* secondFile, const DWORD* validationMode, plat::XmlDocument* document);
// "vyxxml_xmlSelect": chooses the document's items in place; 0.
using VyxXmlSelectEntry = int (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                  const DWORD* selectionOption, plat::XmlDocument* document);
// "vyxxml_xmlStore": stores the document's items; mapName is the XML map
// name (65 characters) of the import settings, followed 68 bytes from its
// start by the enforcement mode (32 bits). 0 when the document was accepted.
using VyxXmlStoreEntry = int (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                 const char* mapName, plat::XmlDocument* document, const char* inputFolder);
