// designer/areas/library/plugindlgs.h — the editor of one plug-in
// configuration (a menu action opening an address or starting a command, or
// a set of files kept at a version) and the dialog of one file of the set.
#pragma once

#include "core/objects/records/cfgrecords2.h"
#include "platform/window.h"

#include <string>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kPluginDialog = 26300;
inline constexpr UINT kPluginFileDialog = 26380;

enum PluginControl : int {
    kPgTabs = 26310,
    kPgNameLabel = 26350,
    kPgName = 26351,
    kPgDescriptionLabel = 26352,
    kPgDescription = 26353,
    kPgTypeLabel = 26354,
    kPgType = 26355,
    kPgVersionLabel = 26356,
    kPgVersion = 26357,
    kPgVersionSpin = 26358,
    kPgFileListOption = 26360,
    kPgUrlOption = 26361,
    kPgCommandOption = 26362,
    kPgUrlLabel = 26363,
    kPgUrl = 26364,
    kPgUrlTextLabel = 26365,
    kPgUrlText = 26366,
    kPgUrlArgumentsLabel = 26367,
    kPgUrlArguments = 26368,
    kPgCommandLabel = 26369,
    kPgCommand = 26370,
    kPgCommandTextLabel = 26371,
    kPgCommandText = 26372,
    kPgCommandArgumentsLabel = 26373,
    kPgCommandArguments = 26374,
    kPgFilesLabel = 26375,
    kPgFiles = 26376,
    kPgAdd = 26377,
    kPgRemove = 26378,
    kPgSourceLabel = 26390,
    kPgSource = 26391,
    kPgTimeLabel = 26392,
    kPgTime = 26393,
    kPgApply = 26398,
    kPgClose = 26399,
    kPfFileLabel = 26400,
    kPfFile = 26401,
    kPfFileBrowse = 26402,
    kPfDownload = 26403,
    kPfServerLabel = 26404,
    kPfServer = 26405,
    kPfServerBrowse = 26406,
    kPfLocalLabel = 26407,
    kPfLocal = 26408,
    kPfLocalBrowse = 26409,
    kPfExecute = 26410,
    kPfProgram = 26411,
    kPfLibrary = 26412,
    kPfNoWait = 26413,
    kPfArgumentsLabel = 26414,
    kPfArguments = 26415,
    kPfFunctionLabel = 26416,
    kPfFunction = 26417,
    kPfApply = 26418,
};

// Bits of a file entry's flags word.
inline constexpr DWORD kPluginFileDownload = 1u << 0;
inline constexpr DWORD kPluginFileExecute = 1u << 1;
inline constexpr DWORD kPluginFileExecuteShift = 2;   // bits 2-3: 0 a library, 1 a program
inline constexpr DWORD kPluginFileExecuteMask = 0x3u << kPluginFileExecuteShift;
inline constexpr DWORD kPluginFileNoWait = 1u << 4;

// The dialog of one file entry; OK leaves the entry as typed.
class PluginFileDialog : public plat::Dialog {
public:
    explicit PluginFileDialog(const PluginFileEntry& entry);
    const PluginFileEntry& entry() const { return entry_; }
    bool save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void enableFields();
    void browseFile();
    void browseFolder(int edit, UINT titleId);

    PluginFileEntry entry_;
};

class PluginDialog : public plat::Dialog {
public:
    PluginDialog(ClientLib* lib, PluginCfg* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }
    const PluginCfg& record() const { return *record_; }
    bool save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void showPage();
    void showFiles();
    void editFile();
    void removeFiles();
    int chosenType() const;
    int menuOption() const;
    DWORD fileCount() const;
    PluginFileEntry* fileAt(DWORD index) const;

    ClientLib* lib_;
    PluginCfg* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
};

} // namespace cfglb
