// designer/areas/application/itemtypedlg.h — the repository item-type
// editor: classification, content, versions and retention, access control,
// attributes, and whether the item type holds document classes of its own.
#pragma once

#include "designer/areas/application/controls.h"
#include "designer/areas/application/editorbase.h"

#include "core/objects/records/repocfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

// Declares the control ids, flag bits and dialog class with which a repository item type is
// edited. The dialog works directly on the record that its base class holds: load copies the
// record into the controls, the apply methods keep dependent controls in step, and save writes the
// controls back before storing. Attributes are the exception, since adding, removing and applying
// them changes the record's list at once.
inline constexpr UINT kItemTypeDialog = 24100;

// The numbers matter beyond being unique: pages are shown and hidden by id range, and the four
// storage and collection controls are enabled in one loop over consecutive ids.
enum ItemTypeControl : int {
    kItTabs = 24101,
    kItNameLabel = 24102,
    kItName = 24103,
    kItDescriptionLabel = 24104,
    kItDescription = 24109,
    kItClose = 24110,
    kItSave = 24111,
    // General
    kItRepoDescription = 24121,
    kItVersionControl = 24123,
    kItNoLimit = 24125,
    kItMaxVersionsOn = 24126,
    kItMaxVersions = 24127,
    kItMaxVersionsSpin = 24128,
    kItClassificationLabel = 24129,
    kItClassification = 24130,
    kItContentClassLabel = 24131,
    kItContentClass = 24132,
    kItContentOption = 24133,
    kItNoRetention = 24135,
    kItRetentionOn = 24136,
    kItRetention = 24137,
    kItRetentionSpin = 24138,
    kItRetentionUnit = 24139,
    kItStorageLabel = 24140,
    kItStorage = 24141,
    kItCollectionLabel = 24142,
    kItCollection = 24143,
    // Access control
    kItAcl = 24151,
    kItTypeLevel = 24153,
    kItItemLevel = 24154,
    // Attributes
    kItAvailable = 24160,
    kItAttributes = 24161,
    kItAddAttribute = 24162,
    kItRemoveAttribute = 24163,
    kItApply = 24164,
    kItRequired = 24165,
    kItRepresentative = 24166,
    kItUnique = 24167,
    kItOption = 24168,
    kItDefaultLabel = 24169,
    kItDefault = 24170,
    // Document classes
    kItOwnClasses = 24180,
    // Replication
    kItSource = 24191,
    kItTime = 24193,
};

// Bits of the item type's flag words.
inline constexpr DWORD kItClassificationMask = 0x3u;
// Set when access is controlled for each item, clear when it is controlled for the item type.
inline constexpr DWORD kItItemLevelAcl = 1u << 2;
inline constexpr unsigned kItRetentionUnitShift = 3;
inline constexpr DWORD kItRetentionUnitMask = 0x3u << kItRetentionUnitShift;
inline constexpr unsigned kItVersionControlShift = 10;
inline constexpr DWORD kItVersionControlMask = 0x3u << kItVersionControlShift;
inline constexpr unsigned kItVersioningShift = 12;
inline constexpr DWORD kItVersioningMask = 0x3u << kItVersioningShift;
inline constexpr DWORD kItOwnClassesFlag = kItemTypeOwnClasses;   // second word

class ItemTypeDialog : public EditorDialog {
public:
    ItemTypeDialog(ClientLib* lib, HFItemTypeCfg* record, LONG mode, std::string sourceName);
    ~ItemTypeDialog() override;
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    // The base class keeps the record as a general object pointer; the cast holds because the
    // constructor takes only this record type.
    HFItemTypeCfg* type() const { return reinterpret_cast<HFItemTypeCfg*>(record_); }
    LONG libTypeOf() const;
    DWORD attributeCount() const;
    DocPropDef* attribute(DWORD index) const;
    void buildTabs(bool replicated);
    void showPage();
    void applyClassification();
    void applyContentClass();
    void applyVersionControl();
    void applyRetention();
    void refillCollections();
    void load();
    void drawAttributes();
    void updateAttributeButtons();
    void addAttributes();
    void removeAttributes();
    void applyAttribute();

    FilteringEdit nameFilter_{kItName, kFilterNoBlanks | kFilterLettersAndDigits};
    // Owned by the dialog and freed in the destructor. Rows of the available list carry indexes
    // into it, so it must not change while they are shown.
    utlVyxList definitions_{};   // the library's property definitions
    // Stays 0 for a new or copied type until its first save.
    DWORD existing_ = 0;         // attributes at or after this index may be removed
};

} // namespace cfgtw
