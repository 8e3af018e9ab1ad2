// designer/areas/application/classdlg.h — the document class editor: its
// pages by class kind and library type, the listed properties, the version
// numbering schemes with their samples, document numbering and the
// records-management declaration.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "platform/module.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kClassDialog = 20500;

enum ClassControl : int {
    kClTabs = 20501,
    kClName = 20503,
    kClKind = 20505,
    kClDescription = 20507,
    kClCancel = 20508,
    kClApply = 20509,
    kClNameLabel = 20510,
    kClKindLabel = 20511,
    kClDescriptionLabel = 20512,
    // General page.
    kClIconLabel = 20550,
    kClIcon = 20551,
    kClIconSpin = 20552,
    kClIconNumbered = 20554,
    kClIconFromFile = 20555,
    kClIconFile = 20556,
    kClIconBrowse = 20557,
    // Options page: 18 check boxes 20560..20577.
    kClFirstOption = 20560,
    kClLastOption = 20577,
    // Listed properties page.
    kClListedOn = 20581,
    kClListed = 20582,
    kClListedPropertyLabel = 20583,
    kClListedProperty = 20584,
    kClListedShown = 20585,
    kClListedRevision = 20596,
    kClListedAdd = 20597,
    kClListedRemove = 20598,
    // Plug-ins page.
    kClPluginLabel = 20600,
    kClPlugin = 20601,
    kClExtraPluginLabel = 20603,
    kClExtraPlugin1 = 20604,
    kClExtraPlugin2 = 20606,
    kClExtraPlugin3 = 20608,
    // Document numbering page.
    kClNumberPropertyLabel = 20610,
    kClNumberProperty = 20611,
    kClNumberSchemeLabel = 20612,
    kClNumberScheme = 20613,
    kClNumberingOn = 20614,
    // Version numbering page.
    kClMajorLabel = 20620,
    kClMajorKind = 20622,
    kClMajorFixed = 20623,
    kClMajorCharsLabel = 20624,
    kClMajorSample = 20625,
    kClMajorSampleLabel = 20626,
    kClMajorChars = 20627,
    kClMajorPluginLabel = 20628,
    kClMajorPlugin = 20629,
    kClMinorLabel = 20640,
    kClSeparatorLabel = 20641,
    kClMinorKind = 20642,
    kClMinorFixed = 20643,
    kClMinorCharsLabel = 20644,
    kClMinorSample = 20645,
    kClMinorSampleLabel = 20646,
    kClSeparator = 20647,
    kClMinorChars = 20649,
    kClMinorPluginLabel = 20650,
    kClMinorPlugin = 20651,
    kClSchemeText = 20660,
    // Storage location page (libraries of type 1).
    kClLocationOn = 20670,
    kClLocationPathLabel = 20671,
    kClLocationPath = 20672,
    kClLocationBrowse = 20673,
    kClLocationStoreLabel = 20674,
    kClLocationStore = 20675,
    kClLocationNameLabel = 20676,
    kClLocationName = 20677,
    // Replica page.
    kClSourceLabel = 20680,
    kClSource = 20681,
    kClTimeLabel = 20682,
    kClTime = 20683,
    // Records-management page.
    kClDeclare = 20691,
    kClClassifyAuto = 20692,
    kClClassifySelected = 20693,
    kClClassifyByProperty = 20694,
    kClClassifyProperty1 = 20695,
    kClClassifyProperty2 = 20696,
    kClClassifyList = 20699,
    kClRenditionOn = 20700,
    kClRenditionLabel = 20701,
    kClRendition = 20702,
    kClRecordChoice = 20703,
    kClRecordOptions = 20705,
};

// Tab strings, which are also how the pages are named.
enum ClassPage : UINT {
    kPageGeneral = 20504,
    kPageOptions = 20505,
    kPageListed = 20506,
    kPagePlugins = 20507,
    kPageNumbering = 20508,
    kPageVersions = 20509,
    kPageLocation = 20510,
    kPageReplica = 20511,
    kPageRecords = 20512,
};

// Bits of the class word (dwMode of the record).
inline constexpr DWORD kClassKindMask = 0x7u;
inline constexpr unsigned kClassIconShift = 3;
inline constexpr DWORD kClassIconMask = 0x7Fu << kClassIconShift;
inline constexpr DWORD kClassNumberingOn = 1u << 10;
inline constexpr DWORD kClassIconFromFile = 1u << 11;
// Bits of a version scheme word.
inline constexpr DWORD kSchemeKindMask = 0xFu;
inline constexpr unsigned kSchemeCharsShift = 4;
inline constexpr DWORD kSchemeCharsMask = 0x1Fu << kSchemeCharsShift;
inline constexpr DWORD kSchemeFixed = 1u << 9;
// Listed property flags.
inline constexpr DWORD kListedShown = 1u << 0;
inline constexpr DWORD kListedRevision = 1u << 1;

// The option check boxes in the order of the bits they hold (0 for bit 5,
// which the editor leaves alone).
inline constexpr int kOptionBoxes[18] = {20575, 20560, 20561, 20569, 20570, 0, 20571, 20566, 20568,
                                         20567, 20572, 20564, 20563, 20565, 20573, 20574, 20576, 20577};

// The sample a scheme starts from: (characters - 1) zeros, then "1", or
// "A" for the letters scheme (kind 2).
std::string versionSample(DWORD kind, int characters);
// The tabs a class shows, as their string ids, in order.
std::vector<UINT> classPages(DWORD kind, bool replicated, LONG libType, bool recordsManagement);

class ClassDialog : public EditorDialog {
public:
    ClassDialog(ClientLib* lib, ClassCfg* record, LONG mode, std::string sourceName);

    // Reads the pages into the record in their order and stores it; false
    // (the dialog stays open) when a page refuses or the store fails.
    bool save() override;
    // The listed-property rows' actions, as the buttons run them.
    void addListedProperty();
    void removeListedProperties();
    const ClassCfg& record() const { return *cls(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    ClassCfg* cls() const { return reinterpret_cast<ClassCfg*>(record_); }
    DWORD chosenKind() const;
    void buildTabs();
    void showPage();
    void fillPages();
    void fillListed();
    void enableOptions();
    void refillMinorKinds();
    void layoutScheme(bool major);
    void updateSamples(bool fromStored);
    void updateSchemeText();
    bool collectGeneral();
    void collectOptions();
    void collectVersions();
    void collectNumbering();
    bool collectRecords();
    void collectLocation();
    void chooseLocation();
    void refillLocationNames();

    std::vector<NameEntry> properties_;
    bool replicated_ = false;
    bool recordsManagement_ = false;
    bool itemTypeDeclares_ = false;   // the item type holds the library's records attribute
    LONG libType_ = 0;
    LibCfg libCfg_{};
    plat::ModuleHandle ter_{};
};

} // namespace cfgtw
