// designer/areas/application/valuelistdlg.h — the value-list editor: a list
// of allowed property values typed in, or drawn from the library's users,
// groups, configuration names, a saved search's property values, access
// control lists or privilege sets.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kValueListDialog = 23900;

enum ValueListControl : int {
    kVlTabs = 23901,
    kVlNameLabel = 23902,
    kVlName = 23903,
    kVlKindLabel = 23904,
    kVlKind = 23905,
    kVlDescriptionLabel = 23906,
    kVlDescription = 23907,
    kVlClose = 23908,
    kVlSave = 23909,
    kVlExtraEntry = 23910,
    kVlValues = 23921,
    kVlRemove = 23922,
    kVlUp = 23923,
    kVlDown = 23924,
    kVlSort = 23925,
    // Kind 0
    kVlValue = 23931,
    kVlAdd = 23932,
    kVlImport = 23933,
    kVlExport = 23934,
    // Kind 1
    kVlUserForm = 23941,
    kVlAllLibraryUsers = 23943,
    kVlGroupUsers = 23944,
    kVlGroupName = 23945,
    kVlPickGroup = 23946,
    kVlAllUsers = 23947,
    kVlSelectedUsers = 23948,
    kVlListUsers = 23949,
    kVlUserPicks = 23950,
    kVlAddUsers = 23951,
    // Kind 2
    kVlGroupForm = 23961,
    kVlAllGroups = 23962,
    kVlSelectedGroups = 23963,
    kVlGroupPicks = 23964,
    kVlAddGroups = 23965,
    // Kind 3
    kVlObjectType = 23971,
    // Kind 4
    kVlSearchDoc = 23981,
    kVlPickSearch = 23982,
    kVlShowSearch = 23983,
    kVlSearchProperty = 23985,
    // Kind 6
    kVlAllAcls = 23990,
    kVlSelectedAcls = 23991,
    kVlAclPicks = 23992,
    kVlAddAcls = 23993,
    // Kind 7
    kVlAllPrivileges = 24000,
    kVlSelectedPrivileges = 24001,
    kVlPrivilegePicks = 24002,
    kVlAddPrivileges = 24003,
    // Replication
    kVlSource = 24011,
    kVlTime = 24013,
};

// Source kinds (bits 0-3 of the list flags) and the extra-entry flag.
inline constexpr DWORD kVlKindMask = 0xFu;
inline constexpr DWORD kVlExtraEntryFlag = 1u << 4;
inline constexpr int kVlValueMax = 255;

// The literals that stand for a whole set.
inline constexpr const char* kAllUsersLiteral = "[Library]: All Users";
inline constexpr const char* kAllGroupsLiteral = "[Library]: All Groups";
inline constexpr const char* kAllAclsLiteral = "[Library]: All ACLs";
inline constexpr const char* kAllPrivilegesLiteral = "[Library]: All Privilege Sets";
inline constexpr const char* kGroupPrefix = "[Group]:";

// The user class a users' name search takes for a name form of the list.
LONG userClassOfForm(int form);

// The values an import file adds to a list: lines cut into pieces of at
// most 255 bytes, each ending on a whole UTF-8 character, trimmed, without empty pieces and without those the
// list (or an earlier line) holds already, ignoring case.
std::vector<std::string> importedValues(const std::string& path, const std::vector<std::string>& present);
// Writes the values, trimmed, one a line (LF), skipping empty ones; false
// when the file cannot be made.
bool exportValues(const std::string& path, const std::vector<std::string>& values);

class ValueListDialog : public EditorDialog {
public:
    ValueListDialog(ClientLib* lib, CvlListCfg* record, LONG mode, std::string sourceName);
    bool save() override;
    std::vector<std::string> values() const;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    // Enter in the value field adds the value typed there.
    void onOK() override;

private:
    CvlListCfg* list() const { return reinterpret_cast<CvlListCfg*>(record_); }
    LONG libType() const;
    int chosenKind() const;
    void showPage();
    void updateButtons();
    void load();
    // Appends a value; a value the list holds already (ignoring case) is
    // told when tell is set; false when not added.
    bool addValue(const std::string& value, bool tell);
    void setValues(const std::vector<std::string>& values);
    void addPicked(int picks);
    void addAllLiteral(const char* literal, int addButton);
    void applyUserRadios();
    void applyPickRadio(int selectedRadio, int picks);
    void fillGroups();
    void fillNames(int picks, LONG subKind, bool& filled);
    void listUsers();
    void pickGroup();
    void moveValue(int step);
    void removeValues();
    void importFile();
    void exportFile();

    std::vector<std::string> properties_;   // names; the combo shows display names
    int groupsForm_ = -1;
    bool aclsFilled_ = false;
    bool privilegesFilled_ = false;
};

} // namespace cfgtw
