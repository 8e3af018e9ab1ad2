// platform/association.cpp — programs by file type, by executable name and
// for addresses: the registry store first, then the host desktop.

#include "platform/association.h"

#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/freedesktop_internal.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

constexpr const char* kOpenCommandKey = "shell\\open\\command";
constexpr const char* kExeEnding = ".exe";
constexpr const char* kAddressOpener = "xdg-open";
// The opener ends at once with 3 when it finds no program for the address
// (nor a browser of $BROWSER or the ones it knows), with 4 when the program
// it found failed; a browser it runs itself keeps it running, so it is
// waited for only as long as its own look-ups take: a few seconds on an idle
// machine, longer on a busy one, where its shell's many short programs each
// wait for a processor (there a "none found" that came after the wait was
// taken for an opened page, and nothing was shown).
constexpr DWORD kOpenerFoundNoProgram = 3;
constexpr DWORD kOpenerAnswerMs = 3000;
constexpr DWORD kOpenerLongestAnswerMs = 30000;
constexpr const char* kPageType = "text/html";
constexpr const char* kSchemeHandlerPrefix = "x-scheme-handler/";

// The time the opener is given for its look-ups: kOpenerAnswerMs times the
// processes that wait for each processor, as the system's load counts them.
DWORD openerAnswerMs()
{
    double load = 0;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (::getloadavg(&load, 1) != 1 || processors <= 0 || load <= static_cast<double>(processors))
        return kOpenerAnswerMs;
    const double scaled = kOpenerAnswerMs * load / static_cast<double>(processors);
    return scaled >= kOpenerLongestAnswerMs ? kOpenerLongestAnswerMs : static_cast<DWORD>(scaled);
}

// The default value of a key of the store, when it is a non-empty string.
bool readDefaultString(RegistryKey root, const std::string& subKey, std::string* value)
{
    RegistryKey key;
    if (regOpenKey(root, subKey.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = false;
    if (regQueryValue(key, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        std::vector<char> data(size);
        if (regQueryValue(key, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            std::string text(data.data(), size);
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
            found = !text.empty();
            if (found && value)
                *value = std::move(text);
        }
    }
    regCloseKey(key);
    return found;
}

// A key name taken from outside must name one key: no separators, no empty
// or relative parts.
bool isSingleKeyName(std::string_view name)
{
    return !name.empty() && name.find('\\') == std::string_view::npos && name != "." && name != "..";
}

std::string withDot(std::string_view extension)
{
    std::string key;
    if (extension.empty() || extension.front() != '.')
        key += '.';
    key.append(extension);
    return key;
}

// The extension of a path's last component ('.' included); empty when none.
std::string_view extensionOf(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return {};
    return path.substr(dot);
}

// The address's scheme ("https" of "https://…"), lower-cased; empty when the
// address starts with none.
std::string schemeOf(std::string_view address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = asciiLower(address[i]);
        const bool letter = c >= 'a' && c <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return {};
        scheme += c;
    }
    return scheme;
}

DWORD startApplication(const detail::DesktopApplication& application, std::string_view target)
{
    const std::vector<std::string> command = detail::applicationCommand(application, target);
    if (command.empty())
        return ERROR_NO_ASSOCIATION;
    return startDetachedProcess(command, nullptr);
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
        const std::string key = withDot(extension);
        if (key == "." || !isSingleKeyName(key))
            return ERROR_NO_ASSOCIATION;
        std::string type;
        const std::string commandKey = readDefaultString(HKEY_CLASSES_ROOT, key, &type)
                                           ? (isSingleKeyName(type) ? type + "\\" + kOpenCommandKey : std::string())
                                           : key + "\\" + kOpenCommandKey;
        if (commandKey.empty() || !readDefaultString(HKEY_CLASSES_ROOT, commandKey, command))
            return ERROR_NO_ASSOCIATION;
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD associationProgramPath(std::string_view executableName, std::string* path) noexcept
{
    try {
        if (!isSingleKeyName(executableName))
            return ERROR_NO_ASSOCIATION;
        const std::string key = std::string(kAppPathsKey) + "\\" + std::string(executableName);
        return readDefaultString(HKEY_LOCAL_MACHINE, key, path) ? ERROR_SUCCESS : ERROR_NO_ASSOCIATION;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD hostProgramForFile(std::string_view file, std::string* program) noexcept
{
    try {
        const std::string type = detail::mimeTypeOfFileName(nativePath(file));
        const auto application = detail::defaultApplication(type);
        if (!application)
            return ERROR_NO_ASSOCIATION;
        const std::vector<std::string> command = detail::applicationCommand(*application, "");
        std::string found = command.empty() ? std::string() : searchPath(command.front());
        if (found.empty())
            return ERROR_NO_ASSOCIATION;
        if (program)
            *program = std::move(found);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD hostProgramPath(std::string_view executableName, std::string* path) noexcept
{
    try {
        // Only a bare name is looked up: a path would name the file itself.
        if (executableName.empty() || executableName.find_first_of("/\\") != std::string_view::npos)
            return ERROR_NO_ASSOCIATION;
        std::string found = searchPath(std::string(executableName));
        if (found.empty() && endsWithIgnoringCase(executableName, kExeEnding) &&
            executableName.size() > std::char_traits<char>::length(kExeEnding))
            found = searchPath(std::string(
                executableName.substr(0, executableName.size() - std::char_traits<char>::length(kExeEnding))));
        if (found.empty())
            return ERROR_NO_ASSOCIATION;
        if (path)
            *path = std::move(found);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD hostOpenAddress(std::string_view address) noexcept
{
    try {
        // An address is never an option of the program that opens it.
        if (address.empty() || address.front() == '-')
            return ERROR_INVALID_PARAMETER;
        std::optional<detail::DesktopApplication> application;
        if (const std::string scheme = schemeOf(address); !scheme.empty())
            application = detail::defaultApplication(kSchemeHandlerPrefix + scheme);
        if (!application)
            application = detail::defaultApplication(kPageType);
        if (application)
            return startApplication(*application, address);
        // The desktop's own opener may know a handler that its lists do not
        // name (a setting of the desktop, $BROWSER).
        const std::string opener = searchPath(kAddressOpener);
        if (opener.empty())
            return ERROR_NO_ASSOCIATION;
        DWORD exitCode = kStillActive;
        if (const DWORD e = startDetachedProcess({opener, std::string(address)}, nullptr, openerAnswerMs(), &exitCode);
            e != ERROR_SUCCESS)
            return e;
        if (exitCode == kOpenerFoundNoProgram)
            return ERROR_NO_ASSOCIATION;
        return exitCode == kStillActive || exitCode == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD findExecutable(std::string_view file, std::string* program, AssociationSources sources) noexcept
{
    try {
        if (fileStatus(file, nullptr) != ERROR_SUCCESS)
            return ERROR_FILE_NOT_FOUND;
        const std::string native = nativePath(file);
        const std::string_view extension = extensionOf(native);
        std::string command;
        if (!extension.empty() && associationOpenCommand(extension, &command) == ERROR_SUCCESS) {
            std::string first = commandProgram(command);
            if (first.empty())
                return ERROR_NO_ASSOCIATION;
            if (program)
                *program = std::move(first);
            return ERROR_SUCCESS;
        }
        if (sources == AssociationSources::kStoreOnly)
            return ERROR_NO_ASSOCIATION;
        return hostProgramForFile(native, program);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD startUserProgram(const std::vector<std::string>& arguments, const char* workingFolder) noexcept
{
    try {
        if (arguments.empty() || !detail::programNeedsTerminal(arguments.front()))
            return startDetachedProcess(arguments, workingFolder);
        const std::string terminal = detail::terminalEmulator();
        if (terminal.empty())
            return ERROR_NO_ASSOCIATION;
        std::vector<std::string> command{terminal, "-e"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return startDetachedProcess(command, workingFolder);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
