// client/dialogs/doclistform.h — the document-list form of the history
// command (46): the versions of a document in a list run by the client
// commands' document-list functions, the selected version's properties as
// read-only fields above it, and commands on the selected versions.
#pragma once

#include "client/dialogs/formfield.h"
#include "client/dialogs/profileform.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/searchresults.h"

#include <memory>
#include <string>
#include <vector>

namespace cldlg {

inline constexpr UINT kDocListTemplate = 13710;
inline constexpr int kDocListList = 13711;
inline constexpr int kDocListClose = 13712;
inline constexpr int kDocListView = 13713;
inline constexpr int kDocListCopy = 13714;
inline constexpr int kDocListProperties = 13715;
inline constexpr int kDocListReport = 13716;
inline constexpr int kDocListSearch = 13717;
inline constexpr int kDocListCountLabel = 13718;
inline constexpr int kDocListCount = 13719;
inline constexpr int kDocListCountSpin = 13720;
inline constexpr int kDocListStatusBar = 13721;
inline constexpr int kDocListGroupBox = 13725;
inline constexpr int kDocListScrollBar = 13726;
inline constexpr int kDocListDefaultCount = 10;
inline constexpr int kDocListMaxCount = 500;

// One entry of the list's context menu: a command (0 for a separator) and
// whether it is offered enabled.
struct DocListMenuEntry {
    LONG command;
    bool enabled;
    bool operator==(const DocListMenuEntry&) const = default;
};
// The entries the options word (third word of the options block) asks for,
// for the library type and the number of selected rows.
std::vector<DocListMenuEntry> docListMenuEntries(DWORD options, LONG libType, int selectedRows);
// The number of versions the count text asks for (10 for 0 or no number).
int docListVersionCount(const std::string& text);

class DocListForm : public plat::Dialog, public FormHost {
public:
    explicit DocListForm(plat::HWND parent);
    ~DocListForm() override;

    DocId* docId = nullptr;
    DmCmd* cmd = nullptr;
    ClientLib* lib = nullptr;
    int commandId = 46;
    ClientDisplaySettings settings{};
    DWORD options[3] = {};

    ActionCfg& action() noexcept { return *reinterpret_cast<ActionCfg*>(action_); }
    DmObj* actionObject() noexcept { return action_; }
    const std::vector<std::unique_ptr<FormField>>& bodyFields() const noexcept { return body_; }
    // Runs a command on the selected rows; the handler's result.
    HRESULT runOnSelection(LONG command);
    void search();
    // The rows of the list with their document ids, as the document-list
    // functions load them.
    void setRows(const std::vector<DocId>& ids);

    // --- FormHost
    plat::Window& formWindow() override { return *this; }
    int formCommandId() const override { return kFormDocumentList; }
    ClientLib* formLibrary() override { return lib; }
    DocId* formDocId() override { return docId; }
    DmObj* formProfile() override { return profile_; }
    const ClientDisplaySettings* formDisplaySettings() const override { return &settings; }
    void fieldChanged(FormField& sender, int senderKind) override;
    HRESULT applyAll(bool skipRequired) override;
    void reloadFields() override {}
    void focusFieldByName(const char*) override {}

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onCancel() override;
    void onSize(int width, int height) override;
    void onContextMenu(int x, int y) override;

private:
    void layoutAll();
    void storeWindowSize();
    std::vector<DocId> selectedIds() const;
    void writeHistoryView(DmCmd* command);
    void showVersions(const plat::VARIANT* answer);
    void showSelectedVersion();
    void selectOpenedVersion();

    DmObj* action_ = nullptr;
    DmObj* profile_ = nullptr;
    plat::ModuleHandle clientCommands_;
    std::vector<std::unique_ptr<FormField>> body_;
    std::vector<DocId> rowIds_;   // the document id of each list row
    // The name of each named body field's column in the history's answer:
    // the property's name as the library shows it.
    std::vector<std::string> columnNames_;
    DocSearchResults versions_{};        // the rows the history answered
    std::vector<DWORD> resultRows_;      // the row of versions_ of each list row
};

} // namespace cldlg
