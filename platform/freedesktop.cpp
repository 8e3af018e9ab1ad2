// platform/freedesktop.cpp — the host desktop's MIME types, default
// applications and desktop entries, read from the freedesktop.org files.
//
// The files are the desktop's, not ours: every line is read as untrusted
// text, unknown lines are skipped, and a desktop-file id never leaves the
// applications folders.

#include "platform/freedesktop_internal.h"

#include "platform/asciitext.h"
#include "platform/environment.h"
#include "platform/process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>

namespace plat::detail {
namespace {

constexpr const char* kDesktopEntryGroup = "Desktop Entry";
constexpr const char* kDefaultsGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";
constexpr const char* kRemovedGroup = "Removed Associations";
constexpr const char* kCacheGroup = "MIME Cache";
constexpr const char* kDesktopSuffix = ".desktop";
constexpr const char* kCacheFile = "mimeinfo.cache";
constexpr const char* kTerminalEmulator = "x-terminal-emulator";

// --- Folders

std::vector<std::string> folderList(const char* variable, const char* fallback)
{
    std::string text = environmentVariable(variable).value_or("");
    if (text.empty())
        text = fallback;
    std::vector<std::string> folders;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t colon = text.find(':', from);
        std::string folder = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // Relative entries are invalid in these lists and are ignored.
        if (!folder.empty() && folder.front() == '/')
            folders.push_back(std::move(folder));
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    return folders;
}

// The user's folder (homeVariable, default $HOME + belowHome), then the
// system's (listVariable, default systemDefault): the order of precedence.
std::vector<std::string> searchFolders(const char* homeVariable, const char* belowHome, const char* listVariable,
                                       const char* systemDefault)
{
    std::vector<std::string> folders = folderList(homeVariable, "");
    folders.resize(folders.empty() ? 0 : 1);
    if (folders.empty())
        if (const std::string home = environmentVariable("HOME").value_or(""); !home.empty())
            folders.push_back(home + belowHome);
    for (std::string& f : folderList(listVariable, systemDefault))
        folders.push_back(std::move(f));
    return folders;
}

} // namespace

std::vector<std::string> dataFolders()
{
    return searchFolders("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<std::string> configFolders()
{
    return searchFolders("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- Key files (desktop entries, mimeapps.list, mimeinfo.cache)

} // namespace

KeyFile readKeyFile(const std::string& path)
{
    KeyFile file;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    KeyGroup* group = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            group = close == std::string::npos ? nullptr : &file[line.substr(1, close - 1)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!group || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::size_t start = equals + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        group->emplace(std::move(key), line.substr(start));
    }
    return file;
}

const std::string* keyValue(const KeyFile& file, const char* group, const std::string& key)
{
    const auto g = file.find(group);
    if (g == file.end())
        return nullptr;
    const auto k = g->second.find(key);
    return k == g->second.end() ? nullptr : &k->second;
}

namespace {

// A string value with the escapes of the format resolved (\s \n \t \r \\).
std::string unescapeValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\', out += value[i]; break;
        }
    }
    return out;
}

// A list value: items separated by ';' ("\;" inside an item).
std::vector<std::string> listValue(std::string_view value)
{
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!item.empty())
                items.push_back(std::move(item));
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.empty())
        items.push_back(std::move(item));
    return items;
}

// --- The glob lists

struct GlobMatch {
    int weight = -1;
    std::size_t length = 0;
    std::string type;
};

bool hasWildcards(std::string_view pattern)
{
    return pattern.find_first_of("*?[") != std::string_view::npos;
}

// Literal names and "*" + literal suffixes; other patterns are rare in the
// lists and not matched.
bool globMatches(std::string_view pattern, std::string_view name, bool caseSensitive)
{
    auto same = [&](std::string_view a, std::string_view b) {
        return caseSensitive ? a == b : equalsIgnoringCase(a, b);
    };
    if (!hasWildcards(pattern))
        return same(pattern, name);
    if (pattern.front() != '*' || hasWildcards(pattern.substr(1)))
        return false;
    const std::string_view suffix = pattern.substr(1);
    return name.size() > suffix.size() && same(name.substr(name.size() - suffix.size()), suffix);
}

// One glob list. The first pass compares every pattern as it is; the second,
// made when the first found nothing, the patterns without the case-sensitive
// flag ignoring case, as the desktop's own MIME readers do.
void matchGlobFile(const std::string& path, std::string_view name, bool ignoringCase, GlobMatch& best)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        // weight:type:pattern[:flags[:…]]
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::size_t third = line.find(':', second + 1);
        const std::string pattern = line.substr(second + 1, third == std::string::npos ? third : third - second - 1);
        const std::string flags = third == std::string::npos ? std::string() : line.substr(third + 1);
        int weight = 0;
        for (std::size_t i = 0; i < first; ++i) {
            if (line[i] < '0' || line[i] > '9' || weight > 1000)
                weight = -1;
            if (weight < 0)
                break;
            weight = weight * 10 + (line[i] - '0');
        }
        if (weight < 0 || pattern.empty() || pattern == "__NOGLOBS__")
            continue;
        const bool caseSensitive = flags.find("cs") != std::string::npos;
        if ((ignoringCase && caseSensitive) || !globMatches(pattern, name, !ignoringCase))
            continue;
        if (weight > best.weight || (weight == best.weight && pattern.size() > best.length)) {
            best.weight = weight;
            best.length = pattern.size();
            best.type = line.substr(first + 1, second - first - 1);
        }
    }
}

// --- Desktop entries

bool isSafeDesktopId(std::string_view id)
{
    return id.size() > std::char_traits<char>::length(kDesktopSuffix) && id.find('/') == std::string_view::npos &&
           id.front() != '.' && id.ends_with(kDesktopSuffix);
}

// The entry file of a desktop-file id: "<folder>/applications/<id>", or with
// some of the id's '-' standing for sub-folders ("kde-okular.desktop" →
// "kde/okular.desktop").
std::string desktopEntryFile(const std::string& id)
{
    for (const std::string& folder : dataFolders()) {
        const std::string base = folder + "/applications/";
        std::string relative = id;
        if (isRegularFile(base + relative))
            return base + relative;
        for (std::size_t dash = relative.find('-'); dash != std::string::npos; dash = relative.find('-', dash + 1)) {
            relative[dash] = '/';
            if (isRegularFile(base + relative))
                return base + relative;
        }
    }
    return {};
}

// An application that can be started: an entry of type Application, not
// hidden, with a command whose TryExec program (when named) is there.
std::optional<DesktopApplication> installedApplication(const std::string& id)
{
    if (!isSafeDesktopId(id))
        return std::nullopt;
    const std::string path = desktopEntryFile(id);
    if (path.empty())
        return std::nullopt;
    const KeyFile entry = readKeyFile(path);
    auto value = [&](const char* key) {
        const std::string* v = keyValue(entry, kDesktopEntryGroup, key);
        return v ? unescapeValue(*v) : std::string();
    };
    const std::string type = value("Type");
    if ((!type.empty() && type != "Application") || value("Hidden") == "true")
        return std::nullopt;
    if (const std::string tryExec = value("TryExec"); !tryExec.empty() && searchPath(tryExec).empty())
        return std::nullopt;
    DesktopApplication application{path, value("Name"), value("Icon"), value("Exec"), value("Terminal") == "true"};
    if (application.exec.empty())
        return std::nullopt;
    // A program that needs a terminal can only be started where there is one.
    if (application.terminal && terminalEmulator().empty())
        return std::nullopt;
    return application;
}

// The "<desktop>-mimeapps.list" names of XDG_CURRENT_DESKTOP, then
// "mimeapps.list".
std::vector<std::string> mimeAppsFileNames()
{
    std::vector<std::string> names;
    const std::string desktops = environmentVariable("XDG_CURRENT_DESKTOP").value_or("");
    std::size_t from = 0;
    while (from < desktops.size()) {
        const std::size_t colon = desktops.find(':', from);
        std::string desktop = desktops.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (!desktop.empty() && desktop.find('/') == std::string::npos) {
            for (char& c : desktop)
                c = asciiLower(c);
            names.push_back(desktop + "-mimeapps.list");
        }
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    names.push_back("mimeapps.list");
    return names;
}

// Every mimeapps.list in the order of precedence.
std::vector<std::string> mimeAppsFiles()
{
    std::vector<std::string> files;
    const std::vector<std::string> names = mimeAppsFileNames();
    for (const std::string& folder : configFolders())
        for (const std::string& name : names)
            files.push_back(folder + "/" + name);
    for (const std::string& folder : dataFolders())
        for (const std::string& name : names)
            files.push_back(folder + "/applications/" + name);
    return files;
}

// --- Exec lines

// Splits an Exec line into words: blanks separate, double quotes enclose a
// word in which \" \` \$ and \\ stand for the character. Each word is marked
// when it was quoted, since field codes count only outside quotes.
struct ExecWord {
    std::string text;
    bool quoted = false;
};

bool splitExec(std::string_view line, std::vector<ExecWord>& words)
{
    ExecWord word;
    bool inWord = false;
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < line.size() && std::string_view("\"`$\\").find(line[i + 1]) !=
                                                                std::string_view::npos) {
                word.text += line[++i];
            } else {
                word.text += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word = ExecWord{};
            inWord = false;
        } else if (c == '"') {
            inQuotes = true;
            inWord = true;
            word.quoted = true;
        } else {
            word.text += c;
            inWord = true;
        }
    }
    if (inQuotes)
        return false;
    if (inWord)
        words.push_back(std::move(word));
    return true;
}

// The ids of the applications of one applications folder that declare a
// MIME type: from the folder's mimeinfo.cache, or, where the desktop keeps
// none, from the entries' own "MimeType" lists (in the order of their ids).
std::vector<std::string> declaringApplications(const std::string& folder, const std::string& type)
{
    const std::string cache = folder + "/" + kCacheFile;
    if (isRegularFile(cache)) {
        const KeyFile declared = readKeyFile(cache);
        const std::string* ids = keyValue(declared, kCacheGroup, type);
        return ids ? listValue(*ids) : std::vector<std::string>();
    }
    std::vector<std::string> ids;
    std::error_code error;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != kDesktopSuffix)
            continue;
        const KeyFile entry = readKeyFile(it->path().string());
        const std::string* types = keyValue(entry, kDesktopEntryGroup, "MimeType");
        const std::vector<std::string> declared = types ? listValue(*types) : std::vector<std::string>();
        if (std::find(declared.begin(), declared.end(), type) == declared.end())
            continue;
        // The id: the path below the folder with '/' as '-'.
        std::string id = it->path().lexically_relative(folder).string();
        std::replace(id.begin(), id.end(), '/', '-');
        ids.push_back(std::move(id));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

std::string mimeTypeOfFileName(std::string_view fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    if (name.empty())
        return {};
    GlobMatch best;
    for (const bool ignoringCase : {false, true}) {
        for (const std::string& folder : dataFolders())
            matchGlobFile(folder + "/mime/globs2", name, ignoringCase, best);
        if (!best.type.empty())
            break;
    }
    return best.type;
}

std::optional<DesktopApplication> defaultApplication(std::string_view mimeType)
{
    if (mimeType.empty())
        return std::nullopt;
    const std::string type(mimeType);
    std::vector<KeyFile> lists;
    for (const std::string& path : mimeAppsFiles())
        if (isRegularFile(path))
            lists.push_back(readKeyFile(path));

    // A default that is installed wins, the most preferred file first.
    for (const KeyFile& list : lists)
        if (const std::string* ids = keyValue(list, kDefaultsGroup, type))
            for (const std::string& id : listValue(*ids))
                if (auto application = installedApplication(id))
                    return application;

    // Then the added associations and the applications that declare the
    // type, less those a more preferred file removed.
    std::set<std::string> removed;
    for (const KeyFile& list : lists) {
        if (const std::string* ids = keyValue(list, kAddedGroup, type))
            for (const std::string& id : listValue(*ids))
                if (!removed.count(id))
                    if (auto application = installedApplication(id))
                        return application;
        if (const std::string* ids = keyValue(list, kRemovedGroup, type))
            for (std::string& id : listValue(*ids))
                removed.insert(std::move(id));
    }
    for (const std::string& folder : dataFolders())
        for (const std::string& id : declaringApplications(folder + "/applications", type))
            if (!removed.count(id))
                if (auto application = installedApplication(id))
                    return application;
    return std::nullopt;
}

namespace {

// True for a word outside quotes that holds a field code ("%%" is none).
bool holdsFieldCode(const ExecWord& word)
{
    if (word.quoted)
        return false;
    for (std::size_t i = 0; i + 1 < word.text.size(); ++i)
        if (word.text[i] == '%') {
            if (word.text[i + 1] != '%')
                return true;
            ++i;
        }
    return false;
}

} // namespace

std::vector<std::string> applicationCommand(const DesktopApplication& application, std::string_view target)
{
    std::vector<ExecWord> words;
    if (!splitExec(application.exec, words) || words.empty() || words.front().text.empty())
        return {};
    // The program is the entry's own: a field code there would run the
    // document (or its name) itself, which the entry format does not allow.
    if (holdsFieldCode(words.front()))
        return {};
    std::vector<std::string> command;
    bool targetPlaced = false;
    for (const ExecWord& word : words) {
        if (word.quoted) {
            command.push_back(word.text);
            continue;
        }
        if (word.text == "%i") {
            if (!application.icon.empty()) {
                command.push_back("--icon");
                command.push_back(application.icon);
            }
            continue;
        }
        // A word of field codes alone that stand for nothing (a deprecated
        // code, a name the entry lacks, a second target code) is left out
        // rather than handed over as an empty argument; the target itself
        // is one argument even when it is empty.
        std::string text;
        bool kept = false;
        for (std::size_t i = 0; i < word.text.size(); ++i) {
            if (word.text[i] != '%' || i + 1 == word.text.size()) {
                text += word.text[i];
                kept = true;
                continue;
            }
            switch (word.text[++i]) {
            case '%':
                text += '%';
                kept = true;
                break;
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                // One target: the list codes take it as a list of one.
                if (!targetPlaced) {
                    text.append(target);
                    kept = true;
                }
                targetPlaced = true;
                break;
            case 'c': text += application.name; break;
            case 'k': text += application.entryPath; break;
            default: break;   // the deprecated codes (%d %D %n %N %v %m) and unknown ones
            }
        }
        if (kept || !text.empty())
            command.push_back(std::move(text));
    }
    if (!targetPlaced)
        command.emplace_back(target);
    return command;
}

std::string terminalEmulator()
{
    return searchPath(kTerminalEmulator);
}

namespace {

// The file a program name or path runs, links followed; empty when none.
std::string programFile(const std::string& program)
{
    const std::string found = searchPath(program);
    if (found.empty())
        return {};
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(found, error);
    return error ? found : real.string();
}

} // namespace

bool programNeedsTerminal(const std::string& program)
{
    const std::string wanted = programFile(program);
    if (wanted.empty())
        return false;
    bool terminal = false;
    namespace fs = std::filesystem;
    for (const std::string& folder : dataFolders()) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder + "/applications", error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file(error) || it->path().extension() != kDesktopSuffix)
                continue;
            const KeyFile entry = readKeyFile(it->path().string());
            const std::string* exec = keyValue(entry, kDesktopEntryGroup, "Exec");
            std::vector<ExecWord> words;
            if (!exec || !splitExec(unescapeValue(*exec), words) || words.empty() ||
                programFile(words.front().text) != wanted)
                continue;
            const std::string* value = keyValue(entry, kDesktopEntryGroup, "Terminal");
            if (!value || unescapeValue(*value) != "true")
                return false;   // an entry starts it without a terminal
            terminal = true;
        }
    }
    return terminal;
}

} // namespace plat::detail
