// viewer/app/viewsettings.h — the viewer's stored view and print settings and
// the per-user compound file that keeps them (one stream at its root; the
// overlay library keeps its annotation defaults in the same file).
#pragma once

#include "platform/module.h"

#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

// The settings the application object keeps. Every 32-bit value is stored in
// its low 16 bits and read back unsigned: that is the file's layout (70000
// comes back as 4464), kept so that files of every version stay readable.
struct ViewSettings {
    std::int32_t largeThumbnails = 0;
    std::int32_t thumbnailBarShown = 0;
    std::int32_t thumbnailRows = 1;
    std::int32_t thumbnailAnnotations = 1;
    std::int32_t annotationsHidden = 0;
    std::int32_t statusBarShown = 1;
    std::int32_t documentToolbarShown = 0;
    std::int32_t commentToolbarShown = 1;
    std::int32_t fileObjectSwitch = 0;
    std::int32_t plainThumbnails = 0;
    std::int32_t thumbnailBuilding = 1;
    std::int32_t createCommentFile = 0;
    std::int32_t reservedA = 1;
    std::int32_t reservedB = 0;
    std::int32_t reservedC = 1;
    std::int32_t keepTool = 0;
    std::string captureDeviceA;
    std::string captureDeviceB;
    // Print options.
    std::int32_t printAnnotations = 1;
    std::int32_t sheetFrames = 1;
    std::int32_t onePagePerSheet = 1;
    std::int32_t acrossFirst = 1;
    std::int32_t pageNumbers = 1;
    std::int16_t printRows = 2;
    std::int16_t printColumns = 2;

    // Back to the defaults; the thumbnail size and the bar's visibility stay.
    void reset();
};

// Versions of the settings stream read; the last is the one written.
inline constexpr std::uint32_t kSettingsVersion1 = 0x20001;
inline constexpr std::uint32_t kSettingsVersion2 = 0x20002;
inline constexpr std::uint32_t kSettingsVersion5 = 0x20500;
inline constexpr std::uint32_t kSettingsVersion51 = 0x20501;
inline constexpr std::uint32_t kSettingsVersion = 0x20502;

// String numbers of the resource library that name the file and its stream.
inline constexpr unsigned kStringEmptyStream = 518;
inline constexpr unsigned kStringSettingsStream = 519;
inline constexpr unsigned kStringSettingsMessage = 621;
inline constexpr unsigned kStringSettingsFile = 701;
inline constexpr unsigned kStringSettingsSection = 710;
inline constexpr unsigned kStringSettingsKey = 711;

// What the settings file needs of the application around it.
struct SettingsHost {
    plat::ModuleHandle resources;   // the resource library
    const char* profile = "lumoview.ini";
    // Shows a message (OK button); null: nothing is shown.
    std::function<void(const std::string&)> message;
    // The bars' visibility now, stored at saving; null: the settings' own values.
    std::function<bool()> thumbnailBarVisible;
    std::function<bool()> statusBarVisible;
};

// The settings file's path: the profile's value of (string 710, string 711),
// by default string 701 in the data home, or in the user's configuration
// folder when the data home cannot take the file (restricted is then set).
std::string settingsFilePath(const SettingsHost& host, bool& restricted);

// FALSE only for an empty path. Any failure leaves the defaults (reset) and,
// for a damaged or unknown stream, shows string 621 with the path.
bool settingsLoad(const SettingsHost& host, const std::string& path, ViewSettings& settings);
// FALSE for an empty path or a file or stream that cannot be made.
bool settingsSave(const SettingsHost& host, const std::string& path, ViewSettings& settings);

// The folder of per-user settings: $XDG_CONFIG_HOME, else ~/.config.
std::string userSettingsFolder();

// A string of the resource library; empty when it has none.
std::string resourceString(plat::ModuleHandle resources, unsigned id);

} // namespace viewer
