// library/extr/extrxml.cpp — the XML reader of the link extraction program.
//
// Every element name, attribute name and attribute value of a document, and
// the text of a field instruction, passes one token processor in document
// order. It finds:
//  - in Word XML: INCLUDETEXT fields at field depth 1 (the included document
//    is read in turn, for its OLE links only), and the schemas that the
//    user's Office schema library registers for the document's namespaces;
//  - in every document: the monikers of linked OLE objects;
//  - in XML schemas: the schemas an <include> names, taken from the
//    including schema's folder.
// The documents are read by libxml2's streaming reader from a descriptor the
// program opened itself, without network access, without loading a DTD or
// an external entity, and without substituting entities.

#include "library/extr/extr.h"

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>

namespace extr {
namespace {

constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

constexpr std::string_view kIncludeTextField = " INCLUDETEXT ";
constexpr std::string_view kNamespaceAttributePrefix = "xmlns:ns";
constexpr const char* kSchemaLibraryKey = "Software\\Microsoft\\Schema Library\\";
constexpr const char* kLanguageResourcesKey = "Software\\Microsoft\\Office\\11.0\\Common\\LanguageResources";

xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }
void ignoreError(void*, const char*, ...) {}
void ignoreStructuredError(void*, xmlErrorPtr) {}

void prepareLibxml()
{
    xmlInitParser();
    // No entity, DTD or other resource is ever fetched, whatever a
    // document's declarations ask for; the reader's errors are not printed.
    xmlSetExternalEntityLoader(refuseExternalEntity);
    xmlSetGenericErrorFunc(nullptr, ignoreError);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);
}

std::string_view textOf(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// A value as one line of the extraction file: cut at its first line break.
std::string_view oneLine(std::string_view value) { return value.substr(0, value.find_first_of("\r\n")); }

// Field codes double their backslashes: the first, third, fifth … go.
std::string undoubledBackslashes(std::string_view path)
{
    std::string result;
    bool drop = true;
    for (char c : path) {
        if (c == '\\') {
            if (!drop)
                result += c;
            drop = !drop;
        } else {
            result += c;
        }
    }
    return result;
}

std::string installLanguage()
{
    return std::to_string(plat::regReadDword(HKEY_CURRENT_USER, kLanguageResourcesKey, "InstallLanguage").value_or(0));
}

class LinkCollector {
public:
    LinkCollector(bool wordXml, int wordMlSchemaMgmt, std::FILE* extraction)
        : wordXml_(wordXml), wordMlSchemaMgmt_(wordMlSchemaMgmt), extraction_(extraction)
    {
    }

    void scanAll(const std::string& document)
    {
        addFile(resolvePath(document, ""));
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const std::string file = files_[i];
            parse(file);
            collecting_ = true;
        }
    }

private:
    struct Expectations {
        bool namespaceValue = false;
        bool instructionText = false;
        bool inOleObject = false;
        bool monikerValue = false;
        bool fieldCharType = false;
        bool schemaInclude = false;
        bool schemaLocation = false;
    };

    void addFile(std::string path)
    {
        if (listed_.insert(path).second)
            files_.push_back(std::move(path));
    }

    // Only local files are read in turn; a relative one from the folder of
    // the document that names it.
    void follow(std::string_view path)
    {
        if (isLocalPath(path))
            addFile(resolvePath(path, folder_));
    }

    void writeLine(const char* key, std::string_view prefix, std::string_view value)
    {
        value = oneLine(value);
        std::fprintf(extraction_, "{%s}%.*s%.*s\n", key, static_cast<int>(prefix.size()), prefix.data(),
                     static_cast<int>(value.size()), value.data());
    }

    void reportLink(std::string_view path)
    {
        writeLine(kKeyXrefName, kEmbedPrefix, path);
        writeLine(kKeyXrefFilePath, "", path);
    }

    void parse(const std::string& path)
    {
        folder_ = folderOf(path);
        expect_ = Expectations{};
        fieldDepth_ = 0;
        // Only a plain file is read: a pipe or a device would never end.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            if (xmlTextReaderPtr reader = xmlReaderForFd(fd, path.c_str(), nullptr, kReaderOptions)) {
                read(reader);
                xmlFreeTextReader(reader);
            }
        }
        ::close(fd);
    }

    void read(xmlTextReaderPtr reader)
    {
        while (xmlTextReaderRead(reader) == 1) {
            switch (xmlTextReaderNodeType(reader)) {
            case XML_READER_TYPE_ELEMENT:
                token(textOf(xmlTextReaderConstLocalName(reader)));
                while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                    token(textOf(xmlTextReaderConstName(reader)));
                    token(textOf(xmlTextReaderConstValue(reader)));
                    expect_.namespaceValue = false;
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                if (expect_.instructionText) {
                    token(textOf(xmlTextReaderConstValue(reader)));
                    expect_.instructionText = false;
                }
                break;
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
                processingInstruction(textOf(xmlTextReaderConstName(reader)), textOf(xmlTextReaderConstValue(reader)));
                break;
            default:
                break;
            }
        }
    }

    void processingInstruction(std::string_view target, std::string_view data)
    {
        if (target == "mso-application" || data == "progid=\"Word.Document\"")
            wordXml_ = true;
    }

    void token(std::string_view token)
    {
        if (wordXml_) {
            if (expect_.instructionText && token.starts_with(kIncludeTextField) && fieldDepth_ == 1 && !collecting_)
                includeText(token.substr(kIncludeTextField.size()));
            else if (expect_.namespaceValue && !collecting_ && wordMlSchemaMgmt_ == 0)
                registeredSchema(token);
        }

        if (expect_.inOleObject && expect_.monikerValue) {
            reportLink(token);
            expect_.inOleObject = false;
            expect_.monikerValue = false;
        } else if (expect_.fieldCharType) {
            if (token == "begin")
                ++fieldDepth_;
            else if (token == "end")
                --fieldDepth_;
            expect_.fieldCharType = false;
        } else if (token == "Moniker" && expect_.inOleObject) {
            expect_.monikerValue = true;
        } else if (token == "instrText") {
            expect_.instructionText = true;
        } else if (token.starts_with(kNamespaceAttributePrefix)) {
            expect_.namespaceValue = true;
        } else if (token == "w:fldCharType") {
            expect_.fieldCharType = true;
        } else if (token == "OLEObject") {
            expect_.inOleObject = true;
        }

        if (!wordXml_ && !collecting_) {
            if (expect_.schemaLocation) {
                includedSchema(token);
                expect_.schemaLocation = false;
                expect_.schemaInclude = false;
            } else if (token == "include") {
                expect_.schemaInclude = true;
            } else if (token == "schemaLocation" && expect_.schemaInclude) {
                expect_.schemaLocation = true;
            }
        }
    }

    // The field's text after the keyword: the path between its first pair of
    // double quotation marks.
    void includeText(std::string_view field)
    {
        const std::size_t open = field.find('"');
        const std::size_t close = open == std::string_view::npos ? open : field.find('"', open + 1);
        if (close == std::string_view::npos)
            return;
        const std::string path = undoubledBackslashes(field.substr(open + 1, close - open - 1));
        if (path.empty())
            return;
        follow(path);
        reportLink(path);
    }

    // A namespace URI: the schema the Office schema library registers for it.
    void registeredSchema(std::string_view uri)
    {
        // A URI with a '\' would name another key of the library.
        if (uri.empty() || uri.find('\\') != std::string_view::npos)
            return;
        if (!language_)
            language_ = installLanguage();
        const std::string key = kSchemaLibraryKey + std::string(uri) + "\\0";
        if (const auto location = plat::regReadText(HKEY_CURRENT_USER, key.c_str(), "Location")) {
            follow(*location);
            reportLink(*location);
        }
        if (const auto alias = plat::regReadText(HKEY_CURRENT_USER, (key + "\\Alias").c_str(), language_->c_str())) {
            const std::string_view line = oneLine(*alias);
            uri = oneLine(uri);
            std::fprintf(extraction_, "{%s}%s%.*s|%.*s\n", kKeyXrefUserData, kWordMlUriPrefix,
                         static_cast<int>(uri.size()), uri.data(), static_cast<int>(line.size()), line.data());
        }
    }

    // An included schema: its file name, in the including schema's folder.
    void includedSchema(std::string_view location)
    {
        const std::string_view name = nameOf(location);
        if (name.empty())
            return;
        const std::string path = folder_ + std::string(name);
        follow(path);
        reportLink(path);
    }

    bool wordXml_;
    const int wordMlSchemaMgmt_;
    std::FILE* extraction_;

    std::vector<std::string> files_;
    std::set<std::string> listed_;
    std::string folder_;
    bool collecting_ = false;
    long long fieldDepth_ = 0;
    std::optional<std::string> language_;
    Expectations expect_;
};

} // namespace

void scanXml(const std::string& document, bool wordXml, int wordMlSchemaMgmt, const std::string& extractionFile)
{
    std::FILE* extraction = plat::openFileStream(extractionFile, "ab");
    if (!extraction)
        return;
    prepareLibxml();
    LinkCollector collector(wordXml, wordMlSchemaMgmt, extraction);
    collector.scanAll(document);
    std::fclose(extraction);
}

} // namespace extr
