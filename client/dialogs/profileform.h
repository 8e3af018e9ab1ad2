// client/dialogs/profileform.h — the default profile form: the form engine
// (fields from the action's form definition, loading and writing them back,
// the grid layout with its scrolling body) and the dialog that document
// commands show.
#pragma once

#include "client/dialogs/dlginternal.h"
#include "client/dialogs/formfield.h"
#include "core/objects/records/cfgrecords.h"

#include <memory>
#include <string>
#include <vector>

namespace cldlg {

// Window ids of the default profile form (template 13600).
inline constexpr UINT kProfileFormTemplate = 13600;
inline constexpr int kFormOk = 13601;
inline constexpr int kFormCancel = 13602;
inline constexpr int kFormStatusBar = 13603;
inline constexpr int kFormHeaderGroup = 13604;
inline constexpr int kFormBodyGroup = 13610;
inline constexpr int kFormScrollBar = 13611;
inline constexpr int kFormOptionsGroup = 13620;
inline constexpr int kFirstHeaderId = 12000;
inline constexpr int kFirstBodyId = 13000;
inline constexpr int kFieldIdStep = 6;
inline constexpr int kHeaderFieldCount = 30;
inline constexpr int kBodyFieldCount = 80;

// The form's size rules.
inline constexpr int kFormMinimumOpenWidth = 400;
inline constexpr int kFormMinimumOpenHeight = 300;
inline constexpr int kFormMinimumTrackWidth = 500;

// One document option of the options block: its show and value bits, check
// box and label.
struct DocumentOption {
    DWORD showBit;
    DWORD valueBit;
    int checkBoxId;
    UINT labelId;
    const char* label;
};
extern const DocumentOption kDocumentOptions[7];

class ProfileForm : public plat::Dialog, public FormHost {
public:
    explicit ProfileForm(plat::HWND parent);
    ~ProfileForm() override;

    // Inputs, set before doModal.
    DocId* docId = nullptr;
    DmObj* profile = nullptr;
    DmCmd* cmd = nullptr;
    ClientLib* lib = nullptr;
    int commandId = 0;
    bool hasSettings = false;
    ClientDisplaySettings settings{};
    char dialogMenuName[65] = {};
    DWORD options[3] = {};

    // The form's own copy of the action configuration.
    ActionCfg& action() noexcept { return *reinterpret_cast<ActionCfg*>(action_); }
    DmObj* actionObject() noexcept { return action_; }
    FormDef* formDef = nullptr;   // null: the one inside the copy

    // --- the engine
    void createHeaderFields();
    void createBodyFields();
    void loadPass();
    HRESULT applyAll(bool skipRequired) override;
    void focusFieldByName(const char* name) override;
    void reloadFields() override { loadPass(); }
    const std::vector<std::unique_ptr<FormField>>& headerFields() const noexcept { return header_; }
    const std::vector<std::unique_ptr<FormField>>& bodyFields() const noexcept { return body_; }
    FormField* findField(const char* attribute);

    // --- the layout (client rectangle)
    void layoutAll();
    void layoutOptions(const plat::ControlRect& r);
    void layoutBottomRow(const plat::ControlRect& r);
    void layoutHeaderGrid(const plat::ControlRect& r);
    void layoutBodyGrid(const plat::ControlRect& c, bool update);
    void setScrollRange(int firstVisible, int firstClipped, int rows);
    // A scroll request: SB_LINEUP 0, SB_LINEDOWN 1, SB_PAGEUP 2, SB_PAGEDOWN 3,
    // SB_THUMBPOSITION 4, SB_THUMBTRACK 5, SB_TOP 6, SB_BOTTOM 7.
    void scroll(int request, int thumb = 0);
    plat::ControlRect clientRect() const;
    int firstVisibleRow() const noexcept { return firstVisibleRow_; }
    int firstClippedRow() const noexcept { return firstClippedRow_; }
    int rowCount() const noexcept { return rows_; }
    int minimumHeight() const noexcept { return minHeight_; }
    int scrollPageSize() const noexcept { return pageSize_; }

    // --- FormHost
    plat::Window& formWindow() override { return *this; }
    int formCommandId() const override { return commandId; }
    ClientLib* formLibrary() override { return lib; }
    DocId* formDocId() override { return docId; }
    DmObj* formProfile() override { return profile; }
    const ClientDisplaySettings* formDisplaySettings() const override { return hasSettings ? &settings : nullptr; }
    void fieldChanged(FormField& sender, int senderKind) override;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;
    void onCancel() override;
    void onSize(int width, int height) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onContextMenu(int x, int y) override;

private:
    FormDef& def() noexcept { return formDef ? *formDef : action().form; }
    void createFields(bool header);
    void addFrameControls();
    void createOptions();
    void storeWindowSize();
    int runFormOkPlugins();
    FormField* fieldById(int id);
    plat::Control* addPlaced(int id, plat::ControlKind kind, const std::string& text, DWORD style);

    DmObj* action_ = nullptr;
    plat::HWND parent_;
    std::vector<std::unique_ptr<FormField>> header_;
    std::vector<std::unique_ptr<FormField>> body_;
    int firstVisibleRow_ = 1;
    int firstClippedRow_ = 1;
    int rows_ = -1;
    int lowestBottom_ = -1;
    int bodyTop_ = 0;
    int minHeight_ = 300;
    int pageSize_ = 1;
    bool laidOut_ = false;
    bool inLayout_ = false;
};

// The form's font: the default dialog font, sized as the layout's row
// metrics expect (13-pixel lines).
plat::ControlFont formFont();

// Sends a plug-in's message through the error dialog (a message record).
void showPluginMessage(const char* message, plat::HWND owner, ClientLib* lib);

} // namespace cldlg
