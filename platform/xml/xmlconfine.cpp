// platform/xml/xmlconfine.cpp — libxml2's loader of outside resources (DTDs,
// entities, style sheet imports, documents a style sheet reads) confined to
// the folders of a job. Everything named by a network address or a path
// that leads outside those folders is refused and noted.

#include "platform/xml/xmlconfine_internal.h"
#include "platform/xml/xmldom.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace plat {

namespace {

thread_local bool confinementActive = false;
thread_local std::vector<std::string> confinementFolders;
thread_local std::vector<std::string>* confinementRefused = nullptr;
xmlExternalEntityLoader previousLoader = nullptr;

bool hasScheme(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const std::size_t slash = url.find('/');
    return slash == std::string::npos || colon < slash;
}

xmlParserInputPtr confinedLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (!confinementActive)
        return previousLoader ? previousLoader(url, id, context) : nullptr;
    const std::string wanted = url ? url : (id ? id : "");
    const std::string path = xmlPathInsideFolders(wanted, confinementFolders);
    if (path.empty()) {
        if (confinementRefused)
            confinementRefused->push_back(wanted);
        return nullptr;
    }
    return xmlNewInputFromFile(context, path.c_str());
}

} // namespace

std::string xmlPathInsideFolders(const std::string& url, const std::vector<std::string>& folders)
{
    if (url.empty() || hasScheme(url) || url.rfind("//", 0) == 0 || url.find('\\') != std::string::npos)
        return {};
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        std::error_code error;
        const fs::path base = fs::weakly_canonical(fs::path(folder), error);
        if (error)
            continue;
        fs::path wanted(url);
        if (wanted.is_relative())
            wanted = base / wanted;
        // Resolved whole, as the file system goes: a weak resolution takes
        // "missing/../link" by its letters once a step is missing, so a link
        // inside the folder that leads out would pass for the link's name.
        const fs::path resolved = fs::canonical(wanted, error);
        if (error)
            continue;
        const std::string b = base.string() + "/";
        if (resolved.string().compare(0, b.size(), b) == 0 && fs::is_regular_file(resolved, error))
            return resolved.string();
    }
    return {};
}

void xmlInstallConfinedLoader()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(confinedLoader);
    });
}

XmlConfinement::XmlConfinement(std::string folder) : XmlConfinement(std::vector<std::string>{std::move(folder)}) {}

XmlConfinement::XmlConfinement(std::vector<std::string> folders)
{
    xmlInstallConfinedLoader();
    previous_ = std::move(confinementFolders);
    previousActive_ = confinementActive;
    previousRefused_ = confinementRefused;
    confinementFolders = std::move(folders);
    confinementActive = true;
    confinementRefused = &refused_;
}

XmlConfinement::~XmlConfinement()
{
    confinementFolders = std::move(previous_);
    confinementActive = previousActive_;
    confinementRefused = previousRefused_;
}

} // namespace plat
