// client/commands/tests/xmlplugin_module.cpp — XML plug-in modules for the
// tests of the XML commands, until the server plug-ins are built. Built three
// times, each exporting one entry point (QAN_XML_PLUGIN: 1 import, 2 export,
// 3 transform). Each call is written as one line to "xmlplugin.log" in
// QAN_HOME so the tests see what the commands handed over.
//
// Outside XML is read as the real plug-ins must read it: no network, no
// external entities or DTDs fetched, entities not substituted; the transform
// is libxslt's, with a security policy that lets a style sheet neither read
// nor write files nor reach the network.

#include "client/commands/xmlplugin.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kSafeParse = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

void log(const std::string& line)
{
    const char* home = std::getenv("QAN_HOME");
    std::ofstream(std::filesystem::path(home ? home : ".") / "xmlplugin.log", std::ios::app) << line << '\n';
}

std::string text(const char* s)
{
    return s ? s : "";
}

[[maybe_unused]] std::string itemOf(const DocId* id)
{
    return id ? std::string(id->id.holdfast.achItemId) : std::string();
}

// The root element's name and text, or empty when the file is no XML.
[[maybe_unused]] std::string readSafely(const std::string& path)
{
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, kSafeParse);
    if (!doc)
        return {};
    std::string out;
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
        xmlChar* content = xmlNodeGetContent(root);
        out = std::string(reinterpret_cast<const char*>(root->name)) + ":" +
              (content ? reinterpret_cast<const char*>(content) : "");
        xmlFree(content);
    }
    xmlFreeDoc(doc);
    return out;
}

[[maybe_unused]] bool writeDocumentXml(const std::string& path, const DocId* id, const char* cfg)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<document configuration=\"" << text(cfg) << "\"><item>" << itemOf(id)
        << "</item><class>" << (id ? id->achDisplay2 : "") << "</class></document>\n";
    return static_cast<bool>(out);
}

// Runs a style sheet file over an XML file into an output file.
[[maybe_unused]] bool transformFile(const std::string& xml, const std::string& xsl, const std::string& output)
{
    xmlDocPtr sheetDoc = xmlReadFile(xsl.c_str(), nullptr, kSafeParse);
    if (!sheetDoc)
        return false;
    xsltStylesheetPtr sheet = xsltParseStylesheetDoc(sheetDoc);   // owns sheetDoc from here
    if (!sheet) {
        xmlFreeDoc(sheetDoc);
        return false;
    }
    bool ok = false;
    if (xmlDocPtr input = xmlReadFile(xml.c_str(), nullptr, kSafeParse)) {
        xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
        for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                                          XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                                          XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
        xsltTransformContextPtr context = xsltNewTransformContext(sheet, input);
        xsltSetCtxtSecurityPrefs(prefs, context);
        if (xmlDocPtr result = xsltApplyStylesheetUser(sheet, input, nullptr, nullptr, nullptr, context)) {
            ok = context->state == XSLT_STATE_OK && xsltSaveResultToFilename(output.c_str(), result, sheet, 0) >= 0;
            xmlFreeDoc(result);
        }
        xsltFreeTransformContext(context);
        xsltFreeSecurityPrefs(prefs);
        xmlFreeDoc(input);
    }
    xsltFreeStylesheet(sheet);
    return ok;
}

// The module is freed after every command: libxslt's global tables go with it.
__attribute__((destructor)) void releaseTransformGlobals()
{
    xsltCleanupGlobals();
}

} // namespace

#if QAN_XML_PLUGIN == 1
PLUGIN_EXPORT int vyxxml_xmlImport(ClientLib* lib, plat::HWND parent, VyxXmlStatusCallback status,
                                   const char* xmlFile, const char* secondFile, const char* importCfgName)
{
    const std::string content = readSafely(text(xmlFile));
    log("import|" + std::string(lib ? lib->session.hdr.achName : "") + "|" + text(xmlFile) + "|" +
        text(secondFile) + "|" + text(importCfgName) + "|" + content);
    if (status)
        status(parent, "%1 read with %2", text(xmlFile).c_str(), text(importCfgName).c_str());
    return 0;
}
#endif

#if QAN_XML_PLUGIN == 2
PLUGIN_EXPORT HRESULT vyxxml_xmlExport(ClientLib*, plat::HWND parent, VyxXmlStatusCallback status,
                                       const DocId* document, const char* outputFileName, const char* outputFolder,
                                       const char* exportCfgName)
{
    const std::string path = (std::filesystem::path(text(outputFolder)) / text(outputFileName)).string();
    log("export|" + itemOf(document) + "|" + text(outputFileName) + "|" + text(outputFolder) + "|" +
        text(exportCfgName));
    if (status)
        status(parent, "%1 written", path.c_str());
    return writeDocumentXml(path, document, exportCfgName) ? 0 : kFail;
}
#endif

#if QAN_XML_PLUGIN == 3
PLUGIN_EXPORT HRESULT vyxxml_xmlTransform(ClientLib*, plat::HWND parent, VyxXmlStatusCallback status,
                                          int sourceKind, const DocId* source, const char* exportCfgName,
                                          int xslKind, const void* xsl, int destKind, const char* destFile,
                                          int engine)
{
    std::string sheet;
    if (xslKind == kVyxXmlStyleSheetFile && xsl)
        sheet = static_cast<const char*>(xsl);
    else if (xslKind == kVyxXmlStyleSheetDocument && xsl)
        sheet = "doc:" + itemOf(static_cast<const DocId*>(xsl));
    log("transform|" + std::to_string(sourceKind) + "|" + itemOf(source) + "|" + text(exportCfgName) + "|" +
        std::to_string(xslKind) + "|" + sheet + "|" + std::to_string(destKind) + "|" + text(destFile) + "|" +
        std::to_string(engine));
    if (xslKind != kVyxXmlStyleSheetFile || !destFile) {
        if (status)
            status(parent, "No style sheet file");
        return kFail;
    }
    const std::filesystem::path dest(destFile);
    const std::string xml = (dest.parent_path() / (dest.stem().string() + ".xml")).string();
    if (!writeDocumentXml(xml, source, exportCfgName) || !transformFile(xml, sheet, dest.string()))
        return kFail;
    if (status)
        status(parent, "%1 made", dest.string().c_str());
    return 0;
}
#endif
