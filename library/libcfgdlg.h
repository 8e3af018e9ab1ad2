// library/libcfgdlg.h — the library list dialog and the library settings
// dialog. Internal to QanLibMg; the entry points are in library/libmg.h.
#pragma once

#include "core/objects/session/session.h"
#include "platform/window.h"

#include <memory>

namespace libmg {

// Templates and controls.
inline constexpr UINT kLibraryListDialog = 15220;
inline constexpr UINT kLibrarySettingsDialog = 15221;
inline constexpr int kLibraryListView = 15230;
inline constexpr int kListLogIn = 15239;
inline constexpr int kListLogOut = 15240;
inline constexpr int kListAdd = 15241;
inline constexpr int kListDelete = 15242;
inline constexpr int kListEdit = 15243;

inline constexpr int kSettingsName = 15244;
inline constexpr int kSettingsType = 15245;
inline constexpr int kSettingsMachine = 15246;
inline constexpr int kSettingsSystemLabel = 15247;
inline constexpr int kSettingsSystem = 15248;
inline constexpr int kSettingsTypeMachineLabel = 15249;
inline constexpr int kSettingsTypeMachine = 15250;
inline constexpr int kSettingsAutoLogin = 15251;
inline constexpr int kSettingsNetwork = 15252;
inline constexpr int kSettingsUserLabel = 15253;
inline constexpr int kSettingsUser = 15254;
inline constexpr int kSettingsPasswordLabel = 15255;
inline constexpr int kSettingsPassword = 15256;
inline constexpr int kSettingsGroupLabel = 15257;
inline constexpr int kSettingsGroup = 15258;
inline constexpr int kSettingsUrlLabel = 15259;
inline constexpr int kSettingsUrl = 15260;

// The settings of one library, edited on a work copy. A stored password is
// never shown: the password field starts empty, and left empty it keeps
// the stored one.
class LibrarySettingsDialog : public plat::Dialog {
public:
    // work: the copy to edit (a record of the caller's, changed only on OK).
    LibrarySettingsDialog(ClientLib& work, bool existing);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void loadFields();
    void enableForType();
    LONG selectedType() const;
    bool refuse(UINT textId, int focusId);

    ClientLib& work_;
    bool existing_;
    LONG type_ = vyxLibTypeBrixomDS;
    bool network_ = false;
};

// The libraries of a list with their state; add, edit, delete, log in and
// log out. The list is changed in place.
class LibraryListDialog : public plat::Dialog {
public:
    explicit LibraryListDialog(utlVyxList& list);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    DWORD count() const;
    ClientLib* library(DWORD index) const;
    void buildRows();
    void writeRow(int row, DWORD index);
    void updateButtons();
    void logInOrOut(bool in);
    void add();
    void edit(int row);
    void remove();
    // Edits a copy of the library until it is accepted or cancelled; true
    // when the record was replaced.
    bool modify(ClientLib& lib, bool existing);

    utlVyxList& list_;
};

} // namespace libmg
