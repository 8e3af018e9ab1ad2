// viewer/app/viewregistry.cpp — the viewer's registrations in the registry store.
#include "viewer/app/viewregistry.h"

#include "platform/registry.h"

#include <algorithm>
#include <cctype>

namespace viewer {
namespace {

// One value of a key below HKEY_CLASSES_ROOT (null name: its default value).
struct Entry {
    std::string key;
    const char* name;
    std::string value;
};

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The file type an extension names in the store, empty when none.
std::string storedType(const std::string& extension)
{
    return plat::regReadText(plat::HKEY_CLASSES_ROOT, extension.c_str(), nullptr).value_or("");
}

// Whether the extension is another file type's of the store (another of
// the suite's programs registered it). The host desktop's own programs do
// not count: the store is the suite's, and the host keeps its associations.
bool takenByAnother(const std::string& extension)
{
    const std::string type = storedType(extension);
    return !type.empty() && type != kDocumentFileType;
}

} // namespace

std::string registrableExtension(std::string_view extension)
{
    const bool plain = extension.size() > 1 && extension.front() == '.' &&
                       std::all_of(extension.begin() + 1, extension.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
    return plain ? lower(extension) : std::string();
}

bool viewerShowsType(std::string_view extension)
{
    const std::string type = lower(extension);
    for (const char* shown : {".mda", ".afp", ".ica", ".tif", ".gif"})
        if (type == shown)
            return true;
    return false;
}

std::vector<std::string> viewerFileTypes(const std::vector<std::string>& engineTypes)
{
    std::vector<std::string> types;
    const auto add = [&](const std::string& type) {
        if (viewerShowsType(type) && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    };
    for (const std::string& type : engineTypes) {
        add(type);
        if (type == ".mda")
            add(".afp");
    }
    return types;
}

std::vector<std::string> writeRegistrations(const std::string& program, const std::vector<std::string>& extensions,
                                            std::string* error)
{
    const std::string automation = std::string("CLSID\\") + kAutomationClsid;
    const std::string document = std::string("CLSID\\") + kDocumentClsid;
    const std::string fileType = kDocumentFileType;
    std::vector<Entry> entries = {
        // The automation object, served by a viewer started for automation.
        {automation, nullptr, kAutomationProgId},
        {automation + "\\LocalServer32", nullptr, quoted(program) + " /Automation"},
        {automation + "\\ProgID", nullptr, kAutomationProgId},
        {kAutomationProgId, nullptr, kAutomationProgId},
        {std::string(kAutomationProgId) + "\\CLSID", nullptr, kAutomationClsid},
        // The document, served by the viewer for embedding and opening.
        {document, nullptr, kDocumentTypeName},
        {document + "\\LocalServer32", nullptr, quoted(program)},
        {document + "\\ProgID", nullptr, fileType},
        {fileType, nullptr, kDocumentTypeName},
        {fileType + "\\CLSID", nullptr, kDocumentClsid},
        {fileType + "\\shell\\open\\command", nullptr, quoted(program) + " \"%1\""},
    };
    std::vector<std::string> registered;
    for (const std::string& extension : extensions) {
        if (extension.size() < 2 || extension.front() != '.' || takenByAnother(extension))
            continue;
        entries.push_back({extension, nullptr, fileType});
        registered.push_back(extension);
    }
    for (const Entry& e : entries) {
        if (const plat::DWORD result = plat::regWriteText(plat::HKEY_CLASSES_ROOT, e.key.c_str(), e.name, e.value)) {
            if (error)
                *error = "the registry store refused " + e.key + " (error " + std::to_string(result) + ")";
            return {};
        }
    }
    if (error)
        error->clear();
    return registered;
}

} // namespace viewer
