// client/commands/securitycmd.h — the document security command (39) and
// its dialog. Internal to QanClCmd but for the exports.
#pragma once

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

QAN_EXPORT_C HRESULT vyxsecuritycmd_cmdSecurity(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND window,
                                                ClientLib* lib);
// The batched run of command 39 with the security list the command carries
// (+3804) and its option word (+3828); the number of documents sent.
QAN_EXPORT_C HRESULT vyxsecuritycmd_cmdDocumentSecurity(DWORD* position, utlVyxList* docIds, DmCmd* cmd, HWND window,
                                                        ClientLib* lib);

namespace clcmd::security {

// The action code of an access entry: bits 6-10 of its flags word.
inline constexpr unsigned kActionShift = 6;
inline constexpr DWORD kActionMask = 0x1F;
DWORD actionOf(const AccessEntry& e);
DWORD typeOf(const AccessEntry& e);
void setAction(AccessEntry& e, DWORD code);
// The name filter: 1 begins with, 2 contains, 3 ends with (ignoring case);
// any other mode keeps every name.
bool keepsName(DWORD mode, const std::string& name, const std::string& filter);

} // namespace clcmd::security

namespace clcmd {

inline constexpr UINT kSecurityDialog = 1200;
inline constexpr int kSecurityOk = 1201;
inline constexpr int kSecurityApply = 1202;
inline constexpr int kSecurityDone = 1203;
inline constexpr int kSecurityEntries = 1204;
inline constexpr int kSecurityNames = 1205;
inline constexpr int kSecurityStatus = 1206;
inline constexpr int kSecurityGroups = 1210;
inline constexpr int kSecurityUsers = 1211;
inline constexpr int kSecurityLists = 1212;
inline constexpr int kSecurityAccessLabel = 1213;
inline constexpr int kSecurityAccess = 1214;
inline constexpr int kSecurityKindLabel = 1215;
inline constexpr int kSecurityActionLabel = 1220;
inline constexpr int kSecurityActions = 1221;
inline constexpr int kSecurityAdd = 1225;
inline constexpr int kSecurityRemove = 1226;
inline constexpr int kSecurityUp = 1227;
inline constexpr int kSecurityDown = 1228;
inline constexpr int kSecurityReset = 1229;
inline constexpr int kSecurityFilter = 1230;
inline constexpr int kSecurityShowAll = 1231;
inline constexpr int kSecurityBegins = 1232;
inline constexpr int kSecurityContains = 1233;
inline constexpr int kSecurityEnds = 1234;
inline constexpr int kSecurityFilterLabel = 1235;
inline constexpr int kSecurityFilterText = 1236;

class SecurityDialog : public plat::Dialog {
public:
    SecurityDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib);
    ~SecurityDialog() override;

    // The working list as names and action codes, and what the last Apply
    // sent (the list and the option word).
    std::vector<std::pair<std::string, DWORD>> workingEntries() const;
    utlVyxList sentList{};
    DWORD sentOption = 0;
    std::string headerText_;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    // The document's access entries as the library has them.
    virtual HRESULT readDocumentSecurity(utlVyxList* list);

private:
    struct NameKind {
        utlVyxList all{};
        utlVyxList filtered{};
        DWORD mode = 0;
        std::string text;
        bool read = false;
    };
    void buildAccessList();
    void buildActionList();
    std::vector<std::string> valueList(std::size_t clientOffset);
    std::vector<std::string> valueListOrNames(std::size_t clientOffset, LONG selector);
    DWORD selectedAction() const;
    void onSelchangeActionType();
    int checkedKind() const;
    void onBuildList();
    void onFilter();
    void onShowAll();
    void retrieveItemSecurityList();
    void buildRows();
    void updateButtons();
    void onAdd();
    void onDelete();
    void onReset();
    void onMove(int step);
    void onApply();

    utlVyxList* docIds_;
    DmCmd* cmd_;
    ClientLib* lib_;
    LONG type_ = 0;
    bool multiDocument_ = false;
    bool itemSecurity_ = false;
    utlVyxList working_{};
    utlVyxList initial_{};
    std::vector<DWORD> rows_;   // the working entry of each row
    std::map<std::string, std::string> names_;
    std::array<NameKind, 3> kinds_;
};

} // namespace clcmd
