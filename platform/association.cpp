// platform/association.cpp — the association tables, kept in an INI file
// until the registry store takes them over.

#include "platform/association.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/winerror.h"

#include <vector>

namespace plat {
namespace {

constexpr const char* kExtensionsSection = "Extensions";
constexpr const char* kProgramsSection = "App Paths";
// Commands hold paths and arguments of any length.
constexpr DWORD kValueSize = 4096;

std::string tablePath()
{
    const std::string folder = dataHome() + "/registry";
    createDirectory(folder);   // there already, most of the time
    return folder + "/associations.ini";
}

std::string extensionKey(std::string_view extension)
{
    std::string key(extension);
    if (key.empty() || key[0] != '.')
        key.insert(0, ".");
    return key;
}

DWORD readValue(const char* section, const std::string& key, std::string* value)
{
    std::vector<char> buffer(kValueSize);
    const DWORD n = profileGetString(section, key.c_str(), "", buffer.data(), kValueSize, tablePath().c_str());
    if (n == 0)
        return ERROR_NO_ASSOCIATION;
    if (value)
        value->assign(buffer.data(), n);
    return ERROR_SUCCESS;
}

DWORD writeValue(const char* section, const std::string& key, std::string_view value)
{
    if (value.empty())
        return profileWriteString(section, key.c_str(), nullptr, tablePath().c_str());
    // The INI reader takes one pair of enclosing quotes off a value; commands
    // often start and end with quotes of their own, so every value gets a pair.
    const std::string quoted = "\"" + std::string(value) + "\"";
    return profileWriteString(section, key.c_str(), quoted.c_str(), tablePath().c_str());
}

} // namespace

std::string commandProgram(std::string_view command)
{
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t'))
        command.remove_prefix(1);
    if (!command.empty() && command.front() == '"') {
        const std::size_t close = command.find('"', 1);
        return std::string(command.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(command.substr(0, command.find_first_of(" \t")));
}

DWORD associationOpenCommand(std::string_view extension, std::string* command) noexcept
{
    try {
        if (extension.empty() || extension == ".")
            return ERROR_NO_ASSOCIATION;
        return readValue(kExtensionsSection, extensionKey(extension), command);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD associationProgramForFile(std::string_view file, std::string* program) noexcept
{
    try {
        if (fileStatus(file, nullptr) != ERROR_SUCCESS)
            return ERROR_FILE_NOT_FOUND;
        const std::string native = nativePath(file);
        const std::size_t slash = native.rfind('/');
        const std::size_t dot = native.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return ERROR_NO_ASSOCIATION;
        std::string command;
        const DWORD e = associationOpenCommand(std::string_view(native).substr(dot), &command);
        if (e != ERROR_SUCCESS)
            return e;
        std::string first = commandProgram(command);
        if (first.empty())
            return ERROR_NO_ASSOCIATION;
        if (program)
            *program = std::move(first);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD associationProgramPath(std::string_view executableName, std::string* path) noexcept
{
    try {
        if (executableName.empty())
            return ERROR_NO_ASSOCIATION;
        return readValue(kProgramsSection, std::string(executableName), path);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD associationSetOpenCommand(std::string_view extension, std::string_view command) noexcept
{
    try {
        if (extension.empty() || extension == ".")
            return ERROR_INVALID_PARAMETER;
        return writeValue(kExtensionsSection, extensionKey(extension), command);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD associationSetProgramPath(std::string_view executableName, std::string_view path) noexcept
{
    try {
        if (executableName.empty())
            return ERROR_INVALID_PARAMETER;
        return writeValue(kProgramsSection, std::string(executableName), path);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
