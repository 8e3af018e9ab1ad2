// client/loader/loaderdlg.h — the item loader's windows: the main window with
// its item list, menu and status panes, and the option dialogs that edit the
// load definition or the cells of the selected rows.
#pragma once

#include "client/loader/loader.h"

#include "platform/window.h"

#include <functional>
#include <string>
#include <vector>

namespace loader {

// Templates and controls.
inline constexpr UINT kMainWindow = 14800;
inline constexpr int kItemList = 14804;
inline constexpr int kPaneStatus = 14801, kPaneEmpty = 14806, kPaneCounts = 14807, kPaneLibrary = 14808;

// Menu commands.
namespace cmd {
inline constexpr UINT kLogin = 14810, kLogout = 14811, kStart = 14812, kExit = 14813;
inline constexpr UINT kDefaultTemplate = 14820, kDefaultProfile = 14821, kDefaultSecurity = 14822,
                      kDefaultFolders = 14823, kDefaultNumbering = 14824, kDefaultPrint = 14825,
                      kDefaultRendition = 14826, kSubmitTrigger = 14827, kCpDocSettings = 14828,
                      kUniqueness = 14829, kDateTimeFormats = 14830, kProcessSettings = 14831;
inline constexpr UINT kOpenDefinition = 14832, kSaveDefinition = 14833, kSaveDefinitionAs = 14834;
inline constexpr UINT kAddFiles = 14840, kAddRows = 14841, kDeleteRows = 14842, kImport = 14843, kExport = 14844;
inline constexpr UINT kRowTemplate = 14850, kRowAttribute = 14851, kRowSecurity = 14852, kRowFolders = 14853,
                      kRowNumbering = 14854, kRowPrint = 14855, kRowRendition = 14856, kRowSubmit = 14857;
} // namespace cmd

inline constexpr UINT kProcessSettingsDialog = 14860;
inline constexpr int kPsLog = 14861, kPsLogLabel = 14862, kPsLogFile = 14863, kPsThreadsLabel = 14864,
                     kPsThreads = 14865, kPsThreadsSpin = 14866, kPsBrowse = 14867, kPsCompression = 14868,
                     kPsDelete = 14869;
inline constexpr UINT kCfgSelectDialog = 14880;
inline constexpr int kCsLabel = 14882, kCsCombo = 14881;
inline constexpr UINT kNumberingDialog = 14910;
inline constexpr int kNbCfgLabel = 14912, kNbCfg = 14911, kNbAttrLabel = 14914, kNbAttr = 14913, kNbRename = 14915;
inline constexpr UINT kUniquenessDialog = 14920;
inline constexpr int kUqOn = 14921, kUqAttrLabel = 14922, kUqAttr = 14923, kUqList = 14924, kUqAdd = 14925,
                     kUqRemove = 14926, kUqModeLabel = 14927, kUqMode = 14928, kUqVersionLabel = 14929,
                     kUqProperties = 14930, kUqSecurity = 14931, kUqFolders = 14932, kUqRequests = 14933;
inline constexpr UINT kAttrValueDialog = 14890;
inline constexpr int kAvAttrLabel = 14891, kAvAttr = 14892, kAvDate = 14895, kAvNumber = 14896, kAvNumberSpin = 14897,
                     kAvText = 14898;
inline constexpr UINT kProfileDefaultsDialog = 14940;
inline constexpr int kPdList = 14941, kPdDate = 14944, kPdNumber = 14945, kPdNumberSpin = 14946, kPdText = 14947,
                     kPdSet = 14950;
inline constexpr UINT kValueListDialog = 14960;
inline constexpr int kVlList = 14961, kVlEntry = 14964, kVlAdd = 14965, kVlRemove = 14966;
inline constexpr int kPdPicked = 14948, kPdPick = 14949;
inline constexpr UINT kCpDocDialog = 14970;
inline constexpr int kCdProcess = 14971, kCdResolveLabel = 14972, kCdResolve = 14973, kCdNotInListLabel = 14974,
                     kCdNotInList = 14975, kCdNotFoundLabel = 14976, kCdNotFound = 14977;
inline constexpr UINT kImportModeDialog = 14980;
inline constexpr int kImRun = 14981;
inline constexpr UINT kRowCountDialog = 14990;
inline constexpr int kRcLabel = 14991, kRcCount = 14992, kRcSpin = 14993;
inline constexpr UINT kDateTimeDialog = 15000;
inline constexpr int kDtDateLabel = 15001, kDtDate = 15002, kDtTimeLabel = 15003, kDtTime = 15004,
                     kDtStampLabel = 15005, kDtStamp = 15006;

// Process settings (the definition's four process fields).
class ProcessSettingsDialog : public plat::Dialog {
public:
    explicit ProcessSettingsDialog(LoadDefinition& definition);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void enableLogControls();
    LoadDefinition& d_;
};

// One configuration name of a kind (template, print or rendition), chosen
// from the names given; the first entry is the no-selection entry.
class CfgSelectDialog : public plat::Dialog {
public:
    CfgSelectDialog(std::vector<std::string> names, std::string current);
    std::string chosen;

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    std::vector<std::string> names_;
};

// A numbering configuration, the attribute that takes the number, and
// whether the file is renamed.
class NumberingDialog : public plat::Dialog {
public:
    NumberingDialog(std::vector<std::string> configurations, std::vector<std::string> attributes);
    std::string configuration, attribute;
    LONG rename = 0;

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    std::vector<std::string> configurations_, attributes_;
};

// The uniqueness checks: up to six attributes (shown by display name) and
// the mode; with the new-version mode, what a new version takes.
class UniquenessDialog : public plat::Dialog {
public:
    UniquenessDialog(UniquenessChecks& checks, const std::vector<PropertyInfo>& properties);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void enableControls();
    UniquenessChecks& u_;
    const std::vector<PropertyInfo>& properties_;
};

// The value editor of an attribute, as the attribute value and the profile
// dialogs show it: a text edit, a number edit with its spin (1 to 1000) or
// a date and time picker, by the attribute's data type.
struct ValueEditorIds {
    int text, number, spin, date;
};
enum class EditorKind { None, Text, Number, Date };
EditorKind editorFor(LONG libType, int dataType);

// One attribute value written into the cells of the selected rows; the
// dialog stays open for the next attribute until it is cancelled.
class AttrValueDialog : public plat::Dialog {
public:
    AttrValueDialog(const std::vector<PropertyInfo>& properties, LONG libType, const LoadDefinition& definition,
                    std::function<void(const PropertyInfo&, const std::string&)> apply);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void showEditor();
    std::vector<const PropertyInfo*> shown_;
    LONG libType_;
    const LoadDefinition& d_;
    std::function<void(const PropertyInfo&, const std::string&)> apply_;
};

// A value picked from an attribute's value list: the entries of the list
// (and those of the current value that it lacks) with the current ones
// selected; OK gives the selected entries joined with ", ", each entry
// with a comma or a quote enclosed in quotes.
class ValueListDialog : public plat::Dialog {
public:
    ValueListDialog(std::vector<std::string> entries, std::string current);
    std::string chosen;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    std::vector<std::string> entries_;
};
// The entries of a library property's value list in the client cache.
std::vector<std::string> valueListOf(const ClientLib* lib, const std::string& property);

// The default profile: one row per visible attribute with its value; OK
// takes the rows' values into the definition's profile.
class ProfileDefaultsDialog : public plat::Dialog {
public:
    ProfileDefaultsDialog(LoadDefinition& definition, const std::vector<PropertyInfo>& properties, LONG libType,
                          const ClientLib* lib = nullptr);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void showEditor();
    LoadDefinition& d_;
    std::vector<const PropertyInfo*> shown_;
    LONG libType_;
    const ClientLib* lib_;
};

class CpDocSettingsDialog : public plat::Dialog {
public:
    explicit CpDocSettingsDialog(CpDocSettings& settings);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void enableControls();
    CpDocSettings& s_;
};

class ImportModeDialog : public plat::Dialog {
public:
    ImportModeDialog();
    Phase mode = Phase::Idle;

protected:
    void onOK() override;
};

class RowCountDialog : public plat::Dialog {
public:
    RowCountDialog();
    int count = 0;

protected:
    bool onInitDialog() override;
    void onOK() override;
};

class DateTimeFormatDialog : public plat::Dialog {
public:
    explicit DateTimeFormatDialog(LoadDefinition& definition);

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    LoadDefinition& d_;
};

// The main window: the item list (a virtual list over the loader's table),
// the status panes and the menu.
class LoaderWindow : public plat::Dialog {
public:
    LoaderWindow();
    ~LoaderWindow() override;
    Loader& loader() { return loader_; }
    // Runs the window until it is closed; the program's result.
    int run();
    // Whether a menu command is enabled now.
    bool commandEnabled(UINT id);
    // The rows selected in the list.
    std::vector<int> selectedRows() const;
    // Shows the table's rows again (count and cells).
    void refreshList();
    // The text colour of a row: red for a failed item, green for a finished one.
    DWORD rowColour(int row) const;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onInitMenuPopup(plat::Menu& menu) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onContextMenu(int x, int y) override;
    void onSize(int width, int height) override;
    void onTimer(UINT id) override;

private:
    void buildMenu();
    void layout(int width, int height);
    void showPane(int pane, const std::string& text);
    void resetColumns();
    void login();
    void logout();
    void addFiles();
    void addRows();
    void deleteRows();
    void importList();
    void exportList();
    void openDefinition();
    void saveDefinitionAs();
    void chooseCfg(UINT command);
    void chooseNumbering(UINT command);
    void submitForRows();
    void editActions(UINT command);
    bool ready() const;

    Loader loader_;
    std::vector<std::string> panes_;
};

} // namespace loader
