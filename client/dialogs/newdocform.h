// client/dialogs/newdocform.h — the new-document form of the commands that
// make a new document or revision (4, 5, 6, 37, 59): the user picks the
// class (and initial state) first; the form then reads the action
// configuration of that class, command and user and builds its fields.
#pragma once

#include "client/dialogs/formfield.h"
#include "client/dialogs/profileform.h"
#include "core/objects/records/cfgrecords.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cldlg {

inline constexpr UINT kNewDocTemplate = 13650;
inline constexpr int kNewDocOk = 13651;
inline constexpr int kNewDocCancel = 13652;
inline constexpr int kNewDocStatusBar = 13653;
inline constexpr int kNewDocHeaderGroup = 13654;
inline constexpr int kNewDocBodyGroup = 13660;
inline constexpr int kNewDocScrollBar = 13661;
inline constexpr int kNewDocOptionsGroup = 13670;
inline constexpr int kNewDocTopGroup = 13690;
inline constexpr int kNewDocClass = 13691;
inline constexpr int kNewDocState = 13692;
inline constexpr int kNewDocTemplateField = 13693;
inline constexpr int kNewDocFilePath = 13694;
inline constexpr int kNewDocCountLabel = 13695;
inline constexpr int kNewDocCount = 13696;
inline constexpr int kNewDocCountSpin = 13697;
// The labels of the three selection fields.
inline constexpr int kNewDocClassLabel = 13686;
inline constexpr int kNewDocStateLabel = 13687;
inline constexpr int kNewDocTemplateLabel = 13688;

// The command record's new-document word and document count.
inline constexpr std::size_t kCmdNewDocWord = 3828;
inline constexpr std::size_t kCmdDocumentCount = 3832;
inline constexpr DWORD kNewDocCountMode = 1u << 0;
inline constexpr DWORD kNewDocFromProfile = 1u << 1;
inline constexpr DWORD kNewDocClassReadOnly = 1u << 2;
inline constexpr DWORD kNewDocShowOptions = 1u << 3;
inline constexpr DWORD kCmdFlagCheckLifecycle = 0x80;

// Which classes and states a command may start a document in.
struct ClassChoice {
    std::string name;
    LONG lifecycleMode = 0;                 // low three bits of the class's mode
    struct State {
        std::string displayName;
        DWORD flags = 0;                    // bit 0 new documents, bit 1 revisions
    };
    std::vector<State> states;
};
// The states of the class the command may start in, in link order; the
// check says whether the lifecycle rules allow the state (it is asked only
// when the command asks for the check).
std::vector<std::string> qualifyingStates(const ClassChoice& choice, LONG commandId, bool checkLifecycle,
                                          const std::function<bool(const std::string& state)>& allowed);
// Whether the class is listed: a class without lifecycle states at once
// (commands other than 37), else when one of its states qualifies.
bool classQualifies(const ClassChoice& choice, LONG commandId, bool checkLifecycle,
                    const std::function<bool(const std::string& state)>& allowed);
// The up-down's step with wrap-around between the limits.
int wrapCount(int position, int delta, int low, int high) noexcept;

class NewDocForm : public plat::Dialog, public FormHost {
public:
    explicit NewDocForm(plat::HWND parent);
    ~NewDocForm() override;

    DocId* docId = nullptr;
    DmObj* profile = nullptr;
    DmCmd* cmd = nullptr;
    ClientLib* lib = nullptr;
    int commandId = 4;
    ClientDisplaySettings settings{};
    DWORD options[3] = {};

    ActionCfg& action() noexcept { return *reinterpret_cast<ActionCfg*>(action_); }
    bool hasForm() const noexcept { return formDef_ != nullptr; }
    const std::string& builtClass() const noexcept { return builtClass_; }
    const std::vector<std::unique_ptr<FormField>>& headerFields() const noexcept { return header_; }
    const std::vector<std::unique_ptr<FormField>>& bodyFields() const noexcept { return body_; }
    void classChanged();
    void layoutAll();
    void growToShowTheFields();

    // --- FormHost
    plat::Window& formWindow() override { return *this; }
    int formCommandId() const override { return kFormNewDocument; }
    ClientLib* formLibrary() override { return lib; }
    DocId* formDocId() override { return docId; }
    DmObj* formProfile() override { return profile; }
    const ClientDisplaySettings* formDisplaySettings() const override { return &settings; }
    void fieldChanged(FormField& sender, int senderKind) override;
    HRESULT applyAll(bool skipRequired) override;
    void reloadFields() override { applyLoadingSwitches(); }
    void focusFieldByName(const char* name) override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;
    void onCancel() override;
    void onSize(int width, int height) override;

private:
    DWORD newDocWord() const;
    std::string cacheLibrary() const;
    bool readClass(ClassChoice& out, const std::string& name) const;
    bool lifecycleAllows(const std::string& className, const std::string& state) const;
    void createTopGroup();
    void fillClassList();
    void fillStateList(const ClassChoice& choice);
    void createOptions();
    void rebuildFields();
    void applyLoadingSwitches();
    bool refusesChosenValue(const std::string& className, const std::string& property);
    // Text the person typed into a field survives a change of class: the
    // fields are built anew for the new class, and a field of the same
    // property shows the typed text again rather than the profile's value.
    void keepTypedTexts();
    void showTypedTexts();
    // A display field of the library's file-name property that the profile
    // leaves empty shows the name of the file the form adds, the name the
    // add gives the document; that shown name is not written into the
    // profile, as the library names the stored file itself.
    void showChosenFileName();
    bool isChosenFileNameShown(const FormField& field) const;
    std::string selectedText(int id) const;
    plat::ControlRect clientRect() const;

    DmObj* action_ = nullptr;
    FormDef* formDef_ = nullptr;
    std::string builtClass_;
    std::string classProperty_, stateProperty_;
    bool loadFromProfile_ = true;
    bool classReadOnly_ = false;
    bool stateReadOnly_ = false;
    bool firstTime_ = true;
    std::vector<std::unique_ptr<FormField>> header_;
    std::vector<std::unique_ptr<FormField>> body_;
    // By property: what the fields showed once loaded, and what the person
    // typed over it.
    std::vector<std::pair<std::string, std::string>> shownTexts_, typedTexts_;
    std::string chosenFileName_;   // shown in the file-name field, or empty
    int firstVisibleRow_ = 1;   // of the body fields, moved by the scroll bar
    bool inLayout_ = false;
};

} // namespace cldlg
