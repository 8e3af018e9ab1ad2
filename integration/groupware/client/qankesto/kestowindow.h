// integration/groupware/client/qankesto/kestowindow.h — the groupware client
// stand-in's window: the documents of one database of the store (a virtual
// list), document windows, and a menu holding the items of the menu add-ins
// that kesto.ini lists.
#pragma once

#include "integration/groupware/client/velcorcall.h"

#include "platform/module.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

namespace kestox {
class KestoControl;
}

namespace kestowin {

// One loaded menu add-in and the items it put on the menu.
struct AddIn {
    plat::ModuleHandle module;
    std::uint16_t (*proc)(std::uint16_t, void*) = nullptr;
    std::uint16_t firstCommand = 0;
    struct Item {
        std::uint16_t id;
        std::string name;
    };
    std::vector<Item> items;
};

// The add-ins of the value AddInMenus of [Kesto] in kesto.ini (paths or
// names, "," between them); a missing file is written naming QanKAddIn
// beside the program, as the installer does.
std::vector<std::string> addInNames(const std::string& iniPath);
// Loads them and asks each for its items (message 0), command ids from firstCommand on.
std::vector<AddIn> loadAddIns(const std::vector<std::string>& names, std::uint16_t firstCommand);

inline constexpr int kDocumentList = 100;
inline constexpr UINT kCommandOpen = 40, kCommandRefresh = 41, kCommandClose = 42, kCommandSave = 43, kCommandNewMemo = 44;
inline constexpr UINT kFirstAddInCommand = 1000;

class DocumentWindow;

class MailWindow : public plat::Window {
public:
    MailWindow(kesto::ConnectionPtr connection, std::string databasePath, std::vector<AddIn>* addIns);
    ~MailWindow() override;

    void refresh();
    int rowCount() const { return static_cast<int>(rows_.size()); }
    std::uint32_t noteIdOfRow(int row) const { return rows_.at(static_cast<std::size_t>(row)).noteId; }
    DocumentWindow* openDocument(int row);
    // A memo of the person's, written into the database (Form "Memo", the
    // session's user its sender, now its date); its note id, 0 when the
    // database refused it.
    std::uint32_t writeMemo(const std::string& sendTo, const std::string& subject, const std::string& body);
    const std::vector<std::unique_ptr<DocumentWindow>>& documents() const { return documents_; }

protected:
    void onCreate() override;
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;
    void onInitMenuPopup(plat::Menu& menu) override;
    void onClose() override;

private:
    struct Row {
        std::uint32_t noteId;
        std::string subject, from, date;
    };
    std::vector<std::uint32_t> selectedIds() const;

    kesto::ConnectionPtr connection_;
    std::string path_;
    std::vector<AddIn>* addIns_;
    std::vector<Row> rows_;
    std::vector<std::unique_ptr<DocumentWindow>> documents_;
};

class DocumentWindow : public plat::Window {
public:
    DocumentWindow(kesto::ConnectionPtr connection, std::string databasePath, std::uint32_t noteId,
                   std::vector<AddIn>* addIns);
    ~DocumentWindow() override;
    std::uint32_t noteId() const { return noteId_; }
    // The suite's form control, when the document's form places one.
    kestox::KestoControl* formControl() const { return control_.get(); }

protected:
    void onCreate() override;
    void onCommand(UINT id) override;
    void onInitMenuPopup(plat::Menu& menu) override;

private:
    void showDocument();

    kesto::ConnectionPtr connection_;
    std::string path_;
    std::uint32_t noteId_;
    std::vector<AddIn>* addIns_;
    std::unique_ptr<kestox::KestoControl> control_;
};

// The menu bar both windows carry: File (New Memo in the database window,
// Save in a document window), and
// Actions with the add-ins' items.
plat::Menu windowMenu(const std::vector<AddIn>& addIns, bool documentWindow);
// Message 1 to every add-in for the menu, and message 2 for a chosen item;
// context: window kind in bits 0-2, bit 3 when documents are at hand, bit 4
// with state 3 in a window editing a document.
void prepareAddInMenus(std::vector<AddIn>& addIns, plat::Menu& menu, std::uint32_t context, std::uint16_t state = 0);
bool runAddInCommand(std::vector<AddIn>& addIns, UINT command, plat::WindowHandle parent, std::uint32_t context,
                     const std::vector<std::uint32_t>& ids);

}  // namespace kestowin
