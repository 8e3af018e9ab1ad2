// client/commands/xmlplugin.h — the entry points of the XML plug-in modules
// ("QanXMLIn", "QanXMLOt", "QanXMLXfrm") as the XML commands bind them by
// name, and the status callback the commands hand them. Light on purpose:
// the plug-in modules include it too.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "platform/types.h"
#include "platform/window.h"

// The status callback: format is a message-style text ("%1", "%2!d!" ...)
// with its inserts as the further arguments; the text becomes a new line of
// the open status window.
using VyxXmlStatusCallback = void (*)(plat::HWND parent, const char* format, ...);

// What the client asks of the transform: export the source with the named
// export configuration first, and copy the result to the destination file.
inline constexpr int kVyxXmlSourceExport = 3;
inline constexpr int kVyxXmlDestinationFile = 4;
// Style sheet kinds: a library document id, or a file path.
inline constexpr int kVyxXmlStyleSheetDocument = 1;
inline constexpr int kVyxXmlStyleSheetFile = 4;
// Transform engines: the XML parser's own XSLT processor, or the outside
// engine program.
inline constexpr int kVyxXmlEngineParser = 1;
inline constexpr int kVyxXmlEngineProgram = 2;

// Always 0: every problem goes to the status callback.
using VyxXmlImportEntry = int (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                  const char* xmlFile, const char* secondFile, const char* importCfgName);
// 0, or an error HRESULT; writes outputFolder joined with outputFileName.
using VyxXmlExportEntry = HRESULT (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                      const DocId* document, const char* outputFileName, const char* outputFolder,
                                      const char* exportCfgName);
// 0, or an error HRESULT; xsl is a DocId (kind 1), a path (kind 4) or null.
using VyxXmlTransformEntry = HRESULT (*)(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                         int sourceKind, const DocId* source, const char* exportCfgName, int xslKind,
                                         const void* xsl, int destKind, const char* destFile, int engine);
