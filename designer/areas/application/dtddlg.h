// designer/areas/application/dtddlg.h — the DTD components of a library and
// the DTD configuration of a document class: the class a component's items
// take, how many may occur, how they are shown; the ordered components of a
// class.
#pragma once

#include "designer/areas/application/controls.h"
#include "designer/areas/application/editorbase.h"

#include "core/objects/records/repocfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kDtdComponentDialog = 24330;
inline constexpr UINT kDtdConfigDialog = 24300;

enum DtdComponentControl : int {
    kDcTabs = 24331,
    kDcName = 24333,
    kDcDescription = 24335,
    kDcClose = 24336,
    kDcApply = 24337,
    kDcType = 24341,
    kDcClass = 24342,
    kDcMinimum = 24345,
    kDcMinimumArrows = 24346,
    kDcMaximum = 24348,
    kDcMaximumArrows = 24349,
    kDcThird = 24352,
    kDcThirdArrows = 24353,
    kDcInnerTabs = 24360,
    kDcDocumentTitle = 24362,
    kDcChooseDocument = 24363,
    kDcOpenDocument = 24364,
    kDcDisplayName = 24366,
    kDcIcon1 = 24368,
    kDcIcon1Browse = 24369,
    kDcColour1 = 24373,
    kDcView = 24376,
    kDcFirstMenu1 = 24378,   // 24380, 24382
    kDcSecondMenu1 = 24392,  // 24394, 24396
    kDcUpdateSpec = 24399,
    kDcUpdateSpecSelect = 24400,
    kDcIcon2 = 24412,
    kDcIcon2Browse = 24413,
    kDcColour2 = 24417,
    kDcIcon3 = 24422,
    kDcIcon3Browse = 24423,
    kDcColour3 = 24427,
    kDcSource = 24441,
    kDcTime = 24443,
};

// The nine option boxes in the order of their bits.
inline constexpr int kDtdOptionBoxes[9] = {24370, 24371, 24414, 24415, 24424, 24425, 24431, 24432, 24433};

enum DtdConfigControl : int {
    kDfTabs = 24301,
    kDfName = 24303,
    kDfDescription = 24305,
    kDfClose = 24306,
    kDfApply = 24307,
    kDfList = 24311,
    kDfComponent = 24313,
    kDfFlag = 24315,
    kDfAdd = 24316,
    kDfRemove = 24317,
    kDfUp = 24318,
    kDfDown = 24319,
};

// The counts as saved: a maximum below the minimum trades places with it.
void orderCounts(LONG& minimum, LONG& maximum);

// The ordered components of a DTD configuration as the editor keeps them.
class DtdComponentList {
public:
    const std::vector<DTDComponentEntry>& entries() const { return entries_; }
    void load(const utlVyxList& list);
    void store(utlVyxList& list) const;
    // An entry of that name (ignoring case) gets the flag; else one is appended.
    int put(const std::string& name, DWORD flags);
    // Removes the entries at these indexes.
    void remove(std::vector<int> rows);
    // Swaps the entry with its neighbour; the index it has afterwards.
    int move(int row, int by);
    int find(const std::string& name) const;

private:
    std::vector<DTDComponentEntry> entries_;
};

class DtdComponentDialog : public EditorDialog {
public:
    DtdComponentDialog(ClientLib* lib, DTDCompCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    DTDCompCfg* cfg() const { return reinterpret_cast<DTDCompCfg*>(record_); }
    void showPage();
    void fillClasses();
    void limitThird();
    // The chosen document's title, with the open button enabled when it has
    // one; the document's description comes back.
    std::string showDocument();
    void chooseDocument();
    void openDocument();

    ColourSwatch colours_[3] = {ColourSwatch(kDcColour1), ColourSwatch(kDcColour2), ColourSwatch(kDcColour3)};
};

class DtdConfigDialog : public EditorDialog {
public:
    DtdConfigDialog(ClientLib* lib, DTDCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    DTDCfg* cfg() const { return reinterpret_cast<DTDCfg*>(record_); }
    void showList(int selected);
    void updateButtons();

    DtdComponentList list_;
};

bool isDtdNode(SHORT nodeType);
int dtdCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// The class a DTD configuration node names: the class node above it, or in
// an item-type library the item type above the class.
std::string dtdClassName(CfgNode* node, LONG libType);

} // namespace cfgtw
