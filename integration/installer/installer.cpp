// integration/installer/installer.cpp — detecting the targets under the
// root and running their install and remove steps.

#include "integration/installer/installer.h"
#include "integration/installer/acad.h"
#include "integration/installer/addinmenus.h"
#include "integration/installer/autovue.h"
#include "integration/installer/cmdline.h"
#include "integration/installer/root.h"
#include "integration/installer/ustation.h"

#include "core/util/fileprogram.h"
#include "core/util/langdll.h"
#include "platform/association.h"
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/msgformat.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace integ {

namespace {

namespace fs = std::filesystem;

constexpr UINT kDisplayNameFirst = 15113, kNotFound = 15140, kFound = 15141, kFileMissing = 15142,
               kFilePresent = 15143, kNotInstalled = 15144, kInstalled = 15145, kExtensionAdded = 15146,
               kExtensionShared = 15147, kExtensionFailed = 15148,
               kFolderNotRecorded = 15149;
constexpr std::size_t kCommandLongest = 255;   // the 256-character command line with its end
constexpr std::size_t kServerValueLongest = 255;
constexpr unsigned kMenusValueSize = 2048;
constexpr const char* kAddinModule = "QanAddin.dll";
constexpr const char* kAddinPackage = "QanAddin.oxt";
constexpr const char* kAddinPackageId = "org.qan.office.addin";
// The office copies its extensions into its own profile: the extension's
// library finds the suite by the folder recorded here, below the user's
// configuration folder, or below the system's for every user.
constexpr const char* kSuiteRecord = "qan/suite-folder";
constexpr const char* kAddinClass = "{51414ED0-524B-11D3-A495-00104BF94A28}";
constexpr const char* kMenuAddIn = "QanKAddIn.dll";
constexpr const char* kGroupwareModules[] = {"QanKestoX.dll", "QanKestoI.dll"};
constexpr const char* kGroupwareSettings = "kesto.ini";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kGroupwareDataFolders[] = {"Nerin", "Kesto", "Data"};
constexpr const char* kBridgeSettings = "QanMyrio.ini";
constexpr const char* kViewerLibrary = "Myrio.dll";
constexpr const char* kViewerDelivery = "Myrio.delivery";
constexpr const char* kViewerMaker = "informative graphics";
constexpr const char* kLoaderScript = "QanInteg.lsp";
// Where Debian installs the office whose Writer, Calc and Impress are the
// word processor, the spreadsheet and the presentation program here, unless
// QAN_OFFICE_PROGRAM names its program folder.
constexpr const char* kOfficeProgramFolder = "/usr/lib/libreoffice/program";
// How long the office's unopkg may take to add the extension (ms).
constexpr long kOfficeAddUnopkgWait = 300000;

// What finds each target's program and the class its office host serves.
struct TargetFacts {
    const char* progId;           // null: found only by the registry's program path
    bool byProgramPathToo;        // the program path is asked when the ProgID finds nothing
    const char* hostClass;        // an office host's response object
};
constexpr TargetFacts kFacts[kTargetCount] = {
    {"AutoCAD.Application", false, nullptr},
    {"AutoVue.Application", true, nullptr},
    {nullptr, true, nullptr},
    {"MicroStation.Application", false, nullptr},
    {"Excel.Application", false, "{51414ED3-524B-11D3-A495-00104BF94A28}"},
    {"Word.Application", false, "{51414EDE-524B-11D3-A495-00104BF94A28}"},
    {"PowerPoint.Application", false, "{51414EDB-524B-11D3-A495-00104BF94A28}"},
    {"Outlook.Application", false, "{51414ED6-524B-11D3-A495-00104BF94A28}"},
    {nullptr, true, nullptr},
};

std::string officeProgramFolder()
{
    const char* named = std::getenv("QAN_OFFICE_PROGRAM");
    return named && *named ? named : kOfficeProgramFolder;
}

bool isThere(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

bool isFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return lowerCase(text).find(lowerCase(part)) != std::string::npos;
}

// The program of a server's command line: quotes taken off, and a trailing
// switch (" /Automation", " -embedding") cut, which names no folder.
std::string programOfServerCommand(std::string command)
{
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t'))
        command.pop_back();
    if (!command.empty() && command.front() == '"')
        return command.substr(1, command.find('"', 1) - 1);
    for (;;) {
        const std::size_t blank = command.find_last_of(' ');
        if (blank == std::string::npos || blank + 1 >= command.size() ||
            (command[blank + 1] != '/' && command[blank + 1] != '-'))
            return command;
        const std::string_view word = std::string_view(command).substr(blank + 2);
        if (word.find_first_of("/\\") != std::string_view::npos)
            return command;
        command.erase(blank);
    }
}

// The program registered as the local server of a ProgID's class.
std::optional<std::string> localServerOf(const char* progId)
{
    CLSID clsid{};
    if (FAILED(plat::clsidFromProgId(progId, &clsid)))
        return std::nullopt;
    const std::string key = "CLSID\\" + plat::guidToString(clsid);
    std::optional<std::string> command = plat::regReadText(plat::HKEY_CLASSES_ROOT, (key + "\\LocalServer32").c_str(), nullptr);
    if (!command)
        command = plat::regReadText(plat::HKEY_CLASSES_ROOT, (key + "\\LocalServer").c_str(), nullptr);
    if (!command || command->size() > kServerValueLongest)
        return std::nullopt;
    return programOfServerCommand(*command);
}

bool classHasProgId(const char* clsid)
{
    const std::optional<std::string> progId =
        plat::regReadText(plat::HKEY_CLASSES_ROOT, (std::string("CLSID\\") + clsid + "\\ProgID").c_str(), nullptr);
    return progId && !progId->empty();
}

std::string profileText(const fs::path& ini, const char* section, const char* key, unsigned size)
{
    std::string out(size, '\0');
    const DWORD n = plat::profileGetString(section, key, "", out.data(), size, ini.string().c_str());
    out.resize(n);
    return out;
}

bool copyOver(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool sameContent(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    return std::string(std::istreambuf_iterator<char>(x), {}) == std::string(std::istreambuf_iterator<char>(y), {});
}

bool madeByTheViewersMaker(const fs::path& library)
{
    VersionStrings v;
    return SUCCEEDED(readVersionStrings(library.string(), &v)) && containsIgnoringCase(v.companyName, kViewerMaker);
}

} // namespace

fs::path childIgnoringCase(const fs::path& folder, std::string_view name)
{
    if (isThere(folder / name))
        return folder / name;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lowerCase(it->path().filename().string()) == lowerCase(name))
            return it->path();
    return folder / name;
}

std::optional<Layout> layoutFor(std::string_view root, std::string_view programFolder)
{
    std::error_code ec;
    if (root.empty() || !fs::is_directory(fs::path(root), ec))
        return std::nullopt;
    Layout layout;
    layout.root = fs::canonical(fs::path(root), ec);
    if (ec)
        return std::nullopt;
    const std::optional<fs::path> suite = underRoot(layout.root, programFolder);
    if (!suite)
        return std::nullopt;
    layout.suite = suite->string();
    if (layout.suite.empty() || layout.suite.back() != '/')
        layout.suite += '/';
    return layout;
}

std::string languageText(UINT id)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text);
    return text;
}

HRESULT readVersionStrings(const std::string& file, VersionStrings* out)
{
    std::vector<std::string> texts;
    if (FAILED(qanutil::fileVersionTexts(file.c_str(), {"ProductVersion", "FileVersion", "CompanyName"}, &texts)))
        return E_FAIL;
    if (out)
        *out = {texts[0], texts[1], texts[2]};
    return S_OK;
}

Installer::Installer(Layout layout, std::function<std::string(UINT)> text)
    : layout_(std::move(layout)), text_(std::move(text))
{
}

std::optional<fs::path> Installer::place(std::string_view path) const { return underRoot(layout_.root, path); }

bool Installer::setOverride(std::size_t target, const std::string& path)
{
    // A chosen file is a file of this system: it must already lie under the root.
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    const fs::path from = resolved.lexically_relative(layout_.root);
    if (ec || target >= kTargetCount || from.empty() || *from.begin() == "..")
        return false;
    overrides_[target] = resolved.string();
    targets_[target].exePath = overrides_[target];
    return true;
}

void Installer::fill()
{
    extensionsAdded_.clear();   // a new run adds the office's extension again
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        IntegTarget& target = targets_[t];
        target = IntegTarget{};
        target.displayName = text_(kDisplayNameFirst + static_cast<UINT>(t));
        target.exeName = kTargets[t].exeName;
        target.action = kActionNothing;
    }
    for (std::size_t t = 0; t < kTargetCount; ++t)
        detect(t);
}

std::string Installer::suiteFile(std::string_view name) const
{
    // The suite's libraries carry this system's names ("QanAv15.dll" is
    // libQanAv15.so); the other files their own.
    const fs::path folder(layout_.suite);
    const fs::path direct = childIgnoringCase(folder, name);
    if (isThere(direct))
        return direct.string();
    // The CAD editor's application ("QanUstn.ma") is the module built as
    // libQanUstn.so here, as a library is.
    const std::string lower = lowerCase(name);
    for (std::string_view extension : {".dll", ".ma"}) {
        if (lower.size() <= extension.size() ||
            lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const fs::path library = childIgnoringCase(
            folder, "lib" + std::string(name.substr(0, name.size() - extension.size())) + ".so");
        if (isThere(library))
            return library.string();
    }
    return direct.string();
}

std::optional<fs::path> Installer::applicationFolder(std::size_t t) const
{
    const std::string& path = targets_[t].exePath;
    if (path.empty())
        return std::nullopt;
    const fs::path folder = fs::path(path).parent_path();
    if (!isFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> Installer::groupwareSettings(std::size_t t) const
{
    if (const std::optional<fs::path> folder = applicationFolder(t)) {
        const fs::path beside = childIgnoringCase(*folder, kGroupwareSettings);
        if (isThere(beside))
            return beside;
    }
    for (auto [hive, value] : {std::pair{plat::HKEY_CURRENT_USER, "Local AppData"},
                               std::pair{plat::HKEY_LOCAL_MACHINE, "Common AppData"}}) {
        const std::optional<std::string> data = plat::regReadText(hive, kShellFolders, value);
        if (!data || data->empty())
            continue;
        std::optional<fs::path> folder = place(*data);
        if (!folder)
            continue;
        for (const char* part : kGroupwareDataFolders)
            *folder = childIgnoringCase(*folder, part);
        const fs::path file = childIgnoringCase(*folder, kGroupwareSettings);
        if (isThere(file))
            return file;
    }
    return std::nullopt;
}

bool Installer::officeHostRegistered(std::size_t t) const
{
    return kFacts[t].hostClass && classHasProgId(kFacts[t].hostClass) && classHasProgId(kAddinClass);
}

void Installer::detect(std::size_t t)
{
    IntegTarget& target = targets_[t];
    target.exeFound = 0;
    if (!overrides_[t].empty() && isThere(overrides_[t])) {
        target.exePath = overrides_[t];
        target.exeFound = 1;
    } else {
        target.exePath.clear();
        std::optional<std::string> program;
        if (kFacts[t].progId)
            program = localServerOf(kFacts[t].progId);
        if (!program && kFacts[t].byProgramPathToo) {
            std::string registered;
            if (plat::associationProgramPath(kTargets[t].exeName, &registered) == 0)
                program = registered;
        }
        // The office hosts of this system: the office's own program in its
        // program folder, which no class registration names.
        if (!program && (t == kExcel || t == kWord || t == kPowerPoint))
            if (const std::optional<fs::path> office = place(officeProgramFolder() + "/soffice"); office && isThere(*office))
                program = officeProgramFolder() + "/soffice";
        // A program the registry names outside the root is not this root's.
        if (program)
            if (const std::optional<fs::path> placed = place(*program)) {
                target.exePath = placed->string();
                target.exeFound = 1;
            }
    }
    target.filePresent = isThere(suiteFile(kTargets[t].suiteFile)) ? 1 : 0;

    const std::optional<fs::path> folder = target.exePath.empty() ? std::nullopt
                                                                  : std::optional(fs::path(target.exePath).parent_path());
    bool installed = false;
    switch (t) {
    case kAutoCad:
        installed = folder && isThere(childIgnoringCase(*folder, kLoaderScript));
        break;
    case kMicroStation:
        installed = folder && isThere(childIgnoringCase(childIgnoringCase(childIgnoringCase(*folder, "CONFIG"), "APPL"),
                                                       "QanInteg.cfg"));
        break;
    case kAutoVue:
        installed = containsIgnoringCase(
            profileText(childIgnoringCase(windowsFolder(), "avwin.ini"), "DMS", "DMSDLL", 261), "QanAv15.dll");
        break;
    case kMyriad:
        installed = folder && isThere(childIgnoringCase(*folder, kBridgeSettings));
        break;
    case kGroupware:
        if (const std::optional<fs::path> ini = groupwareSettings(t))
            installed = containsIgnoringCase(profileText(*ini, "Kesto", "AddInMenus", kMenusValueSize),
                                             layout_.suite + kMenuAddIn);
        break;
    default:
        installed = officeHostRegistered(t);
        break;
    }
    target.installed = installed ? 1 : 0;
    target.foundText = text_(target.exeFound ? kFound : kNotFound);
    target.fileText = text_(target.filePresent ? kFilePresent : kFileMissing);
    target.installedText = text_(target.installed ? kInstalled : kNotInstalled);
    if (!target.exeFound || !target.filePresent)
        target.action = kActionNothing;
}

HRESULT Installer::run(std::size_t t, std::int16_t action)
{
    if (t >= kTargetCount || (action != kActionInstall && action != kActionRemove))
        return S_OK;
    if (!targets_[t].exeFound)
        return S_OK;   // an application that is not there is passed over
    const bool install = action == kActionInstall;
    switch (t) {
    case kAutoCad:
        return autoCad(t, install);
    case kAutoVue:
        return autoVue(install);
    case kMyriad:
        return myriad(t, install);
    case kMicroStation:
        return microStation(t, install);
    case kGroupware:
        return groupware(t, install);
    default:
        return officeHost(t, install);
    }
}

void Installer::record(const std::string& command)
{
    std::ofstream(commandRecord(), std::ios::binary | std::ios::app) << command << "\r\n";
}

HRESULT Installer::registerModule(const std::string& module, bool install)
{
    // The path goes into a command line between quotes: one that would end
    // them, or break the line, or not fit it, is not registered at all.
    if (module.find_first_of("\"\r\n") != std::string::npos)
        return E_FAIL;
    char command[kCommandLongest + 2];
    const int n = std::snprintf(command, sizeof command, install ? "Regsvr32 /s \"%s\"" : "Regsvr32 /u /s \"%s\"",
                                module.c_str());
    if (n < 0 || static_cast<std::size_t>(n) > kCommandLongest)
        return E_FAIL;
    record(command);
    // The registration the command stands for, done before the next step.
    HRESULT result = plat::hresultFromWin32(plat::ERROR_MOD_NOT_FOUND);
    if (const plat::ModuleHandle loaded = plat::loadModule(module.c_str())) {
        const auto entry = plat::moduleFunction<plat::DllRegisterServerFunction>(
            loaded, install ? "DllRegisterServer" : "DllUnregisterServer");
        result = entry ? entry() : plat::hresultFromWin32(plat::ERROR_PROC_NOT_FOUND);
        plat::unloadModule(loaded);
    }
    registrations_.push_back({command, result});
    return result;
}

HRESULT Installer::officeHost(std::size_t t, bool install)
{
    HRESULT result = registerModule(suiteFile(kTargets[t].suiteFile), install);
    const std::string addin = suiteFile(kAddinModule);
    if (!isThere(addin))
        return E_FAIL;
    if (install) {
        if (FAILED(registerModule(addin, true)))
            return E_FAIL;
        // The office takes the add-in as its extension, added for the user
        // who runs the office.
        const std::string package = suiteFile(kAddinPackage);
        if (package.find('"') == std::string::npos) {
            if (const HRESULT added = addExtension(t, package); FAILED(added) && SUCCEEDED(result))
                result = added;
        }
        return result;
    }
    // The shared add-in goes only when no host still needs it; every
    // unregistration above is done by now.
    for (std::size_t host = kExcel; host <= kOutlook; ++host)
        if (officeHostRegistered(host))
            return result;
    if (FAILED(registerModule(addin, false)))
        return E_FAIL;
    record(std::string("unopkg remove ") + kAddinPackageId);
    return result;
}

namespace {

// The record of the suite's folder that the extension reads: the user's
// (XDG_CONFIG_HOME, else ~/.config), or every user's (the first of
// XDG_CONFIG_DIRS, else /etc/xdg). The folder on one line.
fs::path suiteRecord(bool everyUser)
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    if (everyUser) {
        const std::string dirs = variable("XDG_CONFIG_DIRS");
        const std::string first = dirs.substr(0, dirs.find(':'));
        return fs::path(first.empty() ? "/etc/xdg" : first) / kSuiteRecord;
    }
    const std::string config = variable("XDG_CONFIG_HOME");
    return fs::path(config.empty() ? variable("HOME") + "/.config" : config) / kSuiteRecord;
}

std::string noteNaming(const std::string& text, const std::string& what)
{
    std::string note;
    plat::formatMessage(note, text.c_str(), {what});
    return note;
}

} // namespace

bool Installer::recordSuiteFolder(bool everyUser)
{
    const fs::path record = suiteRecord(everyUser);
    std::string folder = layout_.suite;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code ec;
    fs::create_directories(record.parent_path(), ec);
    const fs::path written = record.string() + ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << folder << "\n";
        if (!out.flush()) {
            notes_.push_back(noteNaming(text_(kFolderNotRecorded), record.string()));
            return false;
        }
    }
    fs::rename(written, record, ec);
    if (ec) {
        fs::remove(written, ec);
        notes_.push_back(noteNaming(text_(kFolderNotRecorded), record.string()));
        return false;
    }
    return true;
}

HRESULT Installer::addExtension(std::size_t t, const std::string& package)
{
    // Writer, Calc and Impress are one office with one extension: a run
    // that installs several of them adds it once, and tells of it once.
    const fs::path unopkg = fs::path(targets_[t].exePath).parent_path() / "unopkg";
    const auto [earlier, first] = extensionsAdded_.try_emplace(unopkg.string(), S_OK);
    if (!first)
        return earlier->second;
    return earlier->second = addExtensionWith(unopkg, package);
}

HRESULT Installer::addExtensionWith(const fs::path& unopkg, const std::string& package)
{
    // On a root other than this system's the office is not this system's
    // to run: the command is recorded for its user to carry out.
    if (layout_.root != fs::path("/") || !isThere(unopkg) || !isThere(package)) {
        record("unopkg add \"" + package + "\"");
        return S_OK;
    }
    // The office refuses root a user's extension: root adds it for every
    // user of the office, and is told so.
    const bool shared = ::geteuid() == 0;
    if (!recordSuiteFolder(shared))
        return E_FAIL;
    record(std::string("unopkg add ") + (shared ? "--shared " : "") + "\"" + package + "\"");
    if (shared)
        notes_.push_back(text_(kExtensionShared));
    std::vector<std::string> command{unopkg.string(), "add", "--force"};
    if (shared)
        command.push_back("--shared");
    command.push_back(package);
    plat::Process process;
    if (process.start(command, nullptr, true) != 0 || !process.wait(kOfficeAddUnopkgWait) || process.exitCode() != 0) {
        if (process.started() && !process.wait(0))
            process.terminate(1);
        notes_.push_back(text_(kExtensionFailed));
        return E_FAIL;
    }
    // The office's next start takes it in by a start of its program again,
    // which its launcher makes itself.
    notes_.push_back(text_(kExtensionAdded));
    return S_OK;
}

HRESULT Installer::groupware(std::size_t t, bool install)
{
    for (const char* module : kGroupwareModules)
        registerModule(suiteFile(module), install);
    const std::optional<fs::path> ini = groupwareSettings(t);
    if (!ini)
        return E_FAIL;
    const std::string entry = layout_.suite + kMenuAddIn;
    const std::string value = profileText(*ini, "Kesto", "AddInMenus", kMenusValueSize);
    if (!install && value.empty())
        return S_OK;
    const std::string changed = install ? addInMenusWith(value, entry) : addInMenusWithout(value, entry);
    if (changed == value)
        return S_OK;
    return plat::profileWriteString("Kesto", "AddInMenus", changed.c_str(), ini->string().c_str()) == 0 ? S_OK : E_FAIL;
}

HRESULT Installer::autoVue(bool install)
{
    const std::string ini = childIgnoringCase(windowsFolder(), "avwin.ini").string();
    const bool done = install ? autoVueInstall(ini, layout_.suite + "QanAv15.dll") : autoVueRemove(ini);
    return done ? S_OK : E_FAIL;
}

HRESULT Installer::myriad(std::size_t t, bool install)
{
    const std::optional<fs::path> folder = applicationFolder(t);
    if (!folder)
        return E_FAIL;
    const fs::path settings = childIgnoringCase(*folder, kBridgeSettings);
    const fs::path library = childIgnoringCase(*folder, kViewerLibrary);
    const fs::path delivery = childIgnoringCase(*folder, kViewerDelivery);
    std::error_code ec;
    if (!install) {
        fs::remove(settings, ec);
        if (!isThere(delivery) || madeByTheViewersMaker(library))
            return S_OK;   // the viewer's own library is in place
        fs::remove(library, ec);
        if (!copyOver(delivery, library))
            return E_FAIL;
        fs::remove(delivery, ec);
        return S_OK;
    }
    const fs::path bridge = suiteFile(kTargets[t].suiteFile);
    if (!isThere(settings) && isThere(suiteFile(kBridgeSettings)))
        copyOver(suiteFile(kBridgeSettings), settings);
    if (plat::profileWriteString("QanControl", "QanPath", layout_.suite.c_str(), settings.string().c_str()) != 0)
        return E_FAIL;
    // The library in place is kept once as the delivered one: the viewer's
    // own, and any other that is not the suite's bridge, which would
    // otherwise be lost under the copy.
    if (!isThere(delivery) && isThere(library) && (madeByTheViewersMaker(library) || !sameContent(library, bridge))) {
        if (!copyOver(library, delivery))
            return E_FAIL;
        fs::remove(library, ec);
    }
    return copyOver(bridge, library) ? S_OK : E_FAIL;
}

HRESULT Installer::microStation(std::size_t t, bool install)
{
    const std::optional<fs::path> folder = applicationFolder(t);
    if (!folder)
        return E_FAIL;
    const fs::path config = childIgnoringCase(childIgnoringCase(*folder, "CONFIG"), "APPL");
    if (!isFolder(config))
        return E_FAIL;
    const bool done = install ? microStationInstall(config.string(), layout_.suite) : microStationRemove(config.string());
    return done ? S_OK : E_FAIL;
}

HRESULT Installer::autoCad(std::size_t t, bool install)
{
    const std::optional<fs::path> folder = applicationFolder(t);
    if (!folder)
        return E_FAIL;
    const fs::path acad = childIgnoringCase(*folder, "Acad.lsp"), acadDoc = childIgnoringCase(*folder, "AcadDoc.lsp");
    if (isThere(acad))
        cleanStartScript(acad, StartScript::Acad);
    if (isThere(acadDoc))
        cleanStartScript(acadDoc, StartScript::AcadDoc);
    std::error_code ec;
    fs::remove(childIgnoringCase(*folder, "VyxQuorl.lsp"), ec);
    fs::remove(childIgnoringCase(*folder, kLoaderScript), ec);
    if (!install)
        return S_OK;
    if (!appendLoaderBlock(acad, StartScript::Acad) || !appendLoaderBlock(acadDoc, StartScript::AcadDoc))
        return E_FAIL;
    // Without the loader script the blocks load nothing; the step still
    // counts as done, as the scripts are changed by then.
    writeLoaderScript(*folder / kLoaderScript, layout_.suite);
    return S_OK;
}

} // namespace integ

namespace integ {

std::array<HRESULT, kTargetCount> runCommandLine(Installer& installer, const CommandLine& line)
{
    std::array<HRESULT, kTargetCount> results{};
    if (line.mode != RunMode::Install && line.mode != RunMode::Remove)
        return results;
    const auto action = static_cast<std::int16_t>(line.mode == RunMode::Install ? kActionInstall : kActionRemove);
    for (std::size_t t = 0; t < kTargetCount; ++t)
        if (line.allTargets || line.actions[t] == action)
            results[t] = installer.run(t, action);
    return results;
}

} // namespace integ
