// platform/xml/qanxslt.cpp — the XML parser's XSLT processor (libxslt) in a
// process of its own, so that a hostile style sheet or source can neither
// take the caller down nor reach what it must not:
//
//     qanxslt <source> <style sheet> <output> <error file> <seconds> <megabytes> <read folder>...
//
// The process limits its own address space and processor time; its style
// sheet may neither write files nor make folders nor use the network, and
// reads files only inside the read folders (so does the parser, for DTDs and
// entities). The output is written only when the transform succeeded.
// Failures are written to the error file as one line, "<what>\t<line>\t<position>\t<reason>",
// and the exit code says what failed: 2 the source, 3 the style sheet, 4 the
// transform, 5 the output, 1 the arguments.

#include "platform/commandline.h"
#include "platform/xml/xmlconfine_internal.h"
#include "platform/xml/xmldom.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// As xsltproc reads its inputs, less what reaches outside: entities of the
// document are substituted, CDATA read as text; DTDs and external entities
// come only through the confined loader, never from the network.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

std::vector<std::string> gReadFolders;
std::string gTransformError;

void writeError(const std::string& file, const char* what, long line, long position, std::string reason)
{
    for (char& c : reason)
        if (c == '\n' || c == '\t' || c == '\r')
            c = ' ';
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    std::ofstream(file, std::ios::binary) << what << '\t' << line << '\t' << position << '\t' << reason << '\n';
}

// The parse of one input, with the first error it met.
xmlDocPtr parse(const char* path, const std::string& errorFile, const char* what)
{
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    xmlDocPtr doc = context ? xmlCtxtReadFile(context, path, nullptr, kParseOptions) : nullptr;
    if (!doc || !context->wellFormed) {
        const xmlError* e = context ? xmlCtxtGetLastError(context) : nullptr;
        writeError(errorFile, what, e ? e->line : 0, e ? e->int2 : 0,
                   e && e->message ? e->message : "the file cannot be read");
        if (doc)
            xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (context)
        xmlFreeParserCtxt(context);
    return doc;
}

int readInsideFolders(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value)
{
    return value && !plat::xmlPathInsideFolders(value, gReadFolders).empty() ? 1 : 0;
}

void collectTransformError(void*, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (gTransformError.size() < 4096)
        gTransformError += text;
}

} // namespace

int main(int argc, char** argv)
{
    // The XML transform starts it with every argument; a person who types
    // it is told what they are.
    const char* usage = "usage: qanxslt <source> <style sheet> <output> <error file> <seconds> <megabytes>\n"
                        "               <folder>...\n"
                        "Transforms the source by the style sheet into the output, in at most the processor\n"
                        "seconds and megabytes given (0: no bound), reading only the folders named; what\n"
                        "fails is written into the error file.\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "qanxslt", usage, 1))
        return *code;
    if (argc < 8) {
        std::fputs(usage, stderr);
        return 1;
    }
    const char* source = argv[1];
    const char* sheetPath = argv[2];
    const char* output = argv[3];
    const std::string errorFile = argv[4];
    const rlim_t seconds = std::strtoul(argv[5], nullptr, 10);
    const rlim_t megabytes = std::strtoul(argv[6], nullptr, 10);
    for (int i = 7; i < argc; ++i)
        gReadFolders.emplace_back(argv[i]);

    if (megabytes > 0) {
        const rlimit memory{megabytes << 20, megabytes << 20};
        setrlimit(RLIMIT_AS, &memory);
    }
    if (seconds > 0) {
        const rlimit cpu{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
    }

    plat::XmlConfinement confined(gReadFolders);
    xmlSetGenericErrorFunc(nullptr, collectTransformError);
    xsltSetGenericErrorFunc(nullptr, collectTransformError);

    xmlDocPtr input = parse(source, errorFile, "source");
    if (!input)
        return 2;
    xmlDocPtr sheetDoc = parse(sheetPath, errorFile, "stylesheet");
    if (!sheetDoc)
        return 3;
    gTransformError.clear();
    xsltStylesheetPtr sheet = xsltParseStylesheetDoc(sheetDoc);   // owns sheetDoc from here
    if (!sheet || sheet->errors > 0) {
        writeError(errorFile, "stylesheet", 0, 0,
                   gTransformError.empty() ? "the document is no XSLT style sheet" : gTransformError);
        if (!sheet)
            xmlFreeDoc(sheetDoc);
        return 3;
    }

    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, readInsideFolders);
    xsltTransformContextPtr context = xsltNewTransformContext(sheet, input);
    xsltSetCtxtSecurityPrefs(prefs, context);
    gTransformError.clear();
    xmlDocPtr result = xsltApplyStylesheetUser(sheet, input, nullptr, nullptr, nullptr, context);
    int code = 0;
    if (!result || context->state != XSLT_STATE_OK) {
        writeError(errorFile, "transform", 0, 0, gTransformError.empty() ? "the transform failed" : gTransformError);
        code = 4;
    } else if (xsltSaveResultToFilename(output, result, sheet, 0) < 0) {
        writeError(errorFile, "output", 0, 0, std::string("the output cannot be written: ") + output);
        std::remove(output);
        code = 5;
    }
    if (result)
        xmlFreeDoc(result);
    xsltFreeTransformContext(context);
    xsltFreeSecurityPrefs(prefs);
    xsltFreeStylesheet(sheet);
    xmlFreeDoc(input);
    xsltCleanupGlobals();
    xmlCleanupParser();
    return code;
}
