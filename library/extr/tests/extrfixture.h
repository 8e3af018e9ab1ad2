// library/extr/tests/extrfixture.h — files for the link extraction tests.
#pragma once

#include "library/extr/extr.h"

#include "tests/support/testing.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace extrtest {

namespace fs = std::filesystem;

// Builds the input files of the extraction tests and reads their reports back. The XML helpers
// return text to be nested, as in wordDocument(includeField(...) + oleLink(...)), which writeText
// then puts on disk, creating folders as needed and replacing an older file. controlFor names the
// document and report for a scan, and reportLines splits the result for comparison.
inline void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const fs::path& path)
{
    // A file that cannot be opened reads as empty text, so a report that was never written gives
    // no lines and no error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The report's lines, without their CRLF ends.
inline std::vector<std::string> reportLines(const fs::path& report)
{
    std::vector<std::string> lines;
    std::istringstream in(readText(report));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline extr::Control controlFor(const fs::path& document, const fs::path& report, int wordMlSchemaMgmt = 0)
{
    extr::Control control;
    control.scanFile = document.string();
    control.reportFile = report.string();
    control.wordMlSchemaMgmt = wordMlSchemaMgmt;
    return control;
}

// A Word XML document whose body is the given text.
inline std::string wordDocument(const std::string& body, const std::string& namespaces = "")
{
    // The body goes in as it is, without escaping, so that tests can insert broken markup; extra
    // namespaces need their own leading blank.
    return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Word.Document\"?>\n"
           "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\"" + namespaces + ">\n<w:body>\n" + body +
           "</w:body>\n</w:wordDocument>\n";
}

// An INCLUDETEXT field of the given depth (1: a field of its own).
inline std::string includeField(const std::string& fieldPath, int depth = 1)
{
    // The begin marks are all opened before the instruction and closed after it: depth 2 gives
    // begin, begin, instruction, end, end.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    text += "<w:r><w:instrText> INCLUDETEXT \"" + fieldPath + "\" \\* MERGEFORMAT </w:instrText></w:r>";
    for (int i = 0; i < depth; ++i)
        text += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    return "<w:p>" + text + "</w:p>\n";
}

inline std::string oleLink(const std::string& moniker)
{
    return "<w:p><w:r><o:OLEObject Type=\"Link\" ProgID=\"Word.Document.8\" Moniker=\"" + moniker +
           "\"/></w:r></w:p>\n";
}

// A field path as field codes write it: every backslash doubled.
inline std::string fieldCodePath(const std::string& path)
{
    // For example, sub\inc.xml becomes sub\\inc.xml; slashes and other characters stay single.
    std::string doubled;
    for (char c : path) {
        doubled += c;
        if (c == '\\')
            doubled += c;
    }
    return doubled;
}

} // namespace extrtest
