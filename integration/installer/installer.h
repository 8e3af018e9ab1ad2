// integration/installer/installer.h — the installer's targets on a target
// root: finding each application, telling whether the suite's integration
// is in place, and putting it in or taking it out.
//
// Everything the installer reaches lies under the root: the suite folder
// (the program's own folder, placed under the root), the applications'
// folders as the registry store names them, the Windows folder
// ("<root>/Windows") and the command record ("<root>/QanInteg-commands.txt").
// Registration programs are never started: each command line is written to
// the record and the registration it stands for is done here, in process.
// The office's extension is added with the office's own unopkg when the
// root is this system's ("/"); on any other root its command is recorded.
#pragma once

#include "integration/installer/targets.h"

#include "platform/types.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integ {

enum TargetIndex : std::size_t {
    kAutoCad, kAutoVue, kMyriad, kMicroStation, kExcel, kWord, kPowerPoint, kOutlook, kGroupware
};

struct IntegTarget {
    std::string displayName;
    std::string exeName;
    std::string exePath;        // the program as found or browsed, under the root
    std::string foundText, fileText, installedText;
    std::int16_t action = kActionNothing;
    std::int32_t exeFound = 0, filePresent = 0, installed = 0;
};

struct Layout {
    std::filesystem::path root;   // as the file system names it (links resolved)
    std::string suite;            // the suite folder, ending with '/'
};

// The layout for a root given on the command line and the program's own
// folder; none when the root is not an existing folder.
std::optional<Layout> layoutFor(std::string_view root, std::string_view programFolder);

// The texts of the language library, by number.
std::string languageText(UINT id);

// A version resource's three values (Translation first, then code page 1200).
struct VersionStrings {
    std::string productVersion, fileVersion, companyName;
};
// E_FAIL for an empty name, a missing file or one without a version resource.
HRESULT readVersionStrings(const std::string& file, VersionStrings* out);

class Installer {
public:
    explicit Installer(Layout layout, std::function<std::string(UINT)> text = languageText);

    const Layout& layout() const { return layout_; }
    std::string text(UINT id) const { return text_(id); }
    std::array<IntegTarget, kTargetCount>& targets() { return targets_; }
    const std::array<IntegTarget, kTargetCount>& targets() const { return targets_; }
    // Set by Browse: a program path that is used as long as the file exists.
    // False (and nothing set) for a path outside the root.
    bool setOverride(std::size_t target, const std::string& path);

    // The table filled anew (every action back to nothing, overrides kept)
    // and every target detected; the steps run after it are a new run.
    void fill();
    void detect(std::size_t target);

    // The step of an action (install, remove; nothing does nothing): 0 or E_FAIL.
    HRESULT run(std::size_t target, std::int16_t action);

    struct Registration {
        std::string command;   // as the record holds it
        HRESULT result;        // of the registration done in process
    };
    const std::vector<Registration>& registrations() const { return registrations_; }
    // What the steps run so far have to tell the person (the office's
    // extension added, and how), in order.
    const std::vector<std::string>& notes() const { return notes_; }
    std::filesystem::path commandRecord() const { return layout_.root / "QanInteg-commands.txt"; }
    std::filesystem::path windowsFolder() const { return layout_.root / "Windows"; }

private:
    std::optional<std::filesystem::path> place(std::string_view path) const;
    std::optional<std::filesystem::path> applicationFolder(std::size_t target) const;
    std::string suiteFile(std::string_view name) const;
    std::optional<std::filesystem::path> groupwareSettings(std::size_t target) const;
    bool officeHostRegistered(std::size_t target) const;
    HRESULT registerModule(const std::string& module, bool install);
    void record(const std::string& command);
    HRESULT officeHost(std::size_t target, bool install);
    HRESULT addExtension(std::size_t target, const std::string& package);
    HRESULT addExtensionWith(const std::filesystem::path& unopkg, const std::string& package);
    bool recordSuiteFolder(bool everyUser);
    HRESULT groupware(std::size_t target, bool install);
    HRESULT autoVue(bool install);
    HRESULT myriad(std::size_t target, bool install);
    HRESULT microStation(std::size_t target, bool install);
    HRESULT autoCad(std::size_t target, bool install);

    Layout layout_;
    std::function<std::string(UINT)> text_;
    std::array<IntegTarget, kTargetCount> targets_{};
    std::array<std::string, kTargetCount> overrides_{};
    std::vector<Registration> registrations_;
    std::vector<std::string> notes_;
    // The office's extension as added in this run, by the unopkg that added
    // it (one office's hosts share it), with the result.
    std::map<std::string, HRESULT> extensionsAdded_;
};

// A child of a folder by its name, matched ignoring case as the
// applications' own file system would; the name as given when none matches.
std::filesystem::path childIgnoringCase(const std::filesystem::path& folder, std::string_view name);

} // namespace integ

namespace integ {

struct CommandLine;
// A command line's install or remove pass: every target (all of them, or
// the named ones) in table order. The results by target.
std::array<HRESULT, kTargetCount> runCommandLine(Installer& installer, const CommandLine& line);

} // namespace integ
