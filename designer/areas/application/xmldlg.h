// designer/areas/application/xmldlg.h — the XML settings of a library: the
// import settings with their four stages, the export settings and the XML
// maps, with the commands of their folder and object nodes.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

namespace cfgtw {

// The XML branch's node types as they are listed (the frame's older names
// of 5014 to 5022 predate the branch's editors).
inline constexpr SHORT kNodeXmlDtdFolder = 5014, kNodeXmlDtd = 5015, kNodeXmlImportFolder = 5016,
                       kNodeXmlImportItem = 5017, kNodeXmlMapFolder = 5018, kNodeXmlMapItem = 5019,
                       kNodeXmlExportFolder = 5021, kNodeXmlExportItem = 5022;

inline constexpr UINT kXmlImportDialog = 24450;
inline constexpr UINT kXmlExportDialog = 24540;
inline constexpr UINT kXmlMapDialog = 24500;

enum XmlImportControl : int {
    kXiTabs = 24451,
    kXiNameLabel = 24452,
    kXiName = 24453,
    kXiDescriptionLabel = 24454,
    kXiDescription = 24455,
    kXiClose = 24456,
    kXiApply = 24457,
    kXiStages = 24460,
    kXiGroup = 24463,
    kXiProcessorLabel = 24464,
    kXiProcessor = 24465,
    kXiBeforeLabel = 24466,
    kXiBefore1 = 24467,   // to 24469
    kXiAfterLabel = 24470,
    kXiAfter1 = 24471,    // to 24473
    kXiValidationLabel = 24474,
    kXiValidation = 24475,
    kXiMapLabel = 24476,
    kXiMap = 24477,
    kXiEnforceLabel = 24478,
    kXiEnforce = 24479,
    kXiUpdate = 24480,
    kXiSourceLabel = 24490,
    kXiSource = 24491,
    kXiTimeLabel = 24492,
    kXiTime = 24493,
};

enum XmlExportControl : int {
    kXeTabs = 24541,
    kXeNameLabel = 24542,
    kXeName = 24543,
    kXeDescriptionLabel = 24544,
    kXeDescription = 24545,
    kXeClose = 24546,
    kXeApply = 24547,
    kXeProcessorLabel = 24550,
    kXeProcessor = 24551,
    kXeBeforeLabel = 24552,
    kXeBefore1 = 24553,   // to 24555
    kXeAfterLabel = 24556,
    kXeAfter1 = 24557,    // to 24559
    kXeMapLabel = 24560,
    kXeMap = 24561,
    kXeSourceLabel = 24570,
    kXeSource = 24571,
    kXeTimeLabel = 24572,
    kXeTime = 24573,
};

enum XmlMapControl : int {
    kXmTabs = 24501,
    kXmNameLabel = 24502,
    kXmName = 24503,
    kXmDescriptionLabel = 24504,
    kXmDescription = 24505,
    kXmClose = 24506,
    kXmApply = 24507,
    kXmEntries = 24510,
    kXmClassLabel = 24511,
    kXmClass = 24512,
    kXmTemplateLabel = 24513,
    kXmTemplate = 24514,
    kXmXmlNameLabel = 24515,
    kXmXmlName = 24516,
    kXmUpdate1Label = 24517,
    kXmUpdate1 = 24518,
    kXmUpdate2Label = 24519,
    kXmUpdate2 = 24520,
    kXmKindLabel = 24521,
    kXmKind = 24522,
    kXmAdd = 24523,
    kXmDelete = 24524,
    kXmFlag = 24525,
    kXmSourceLabel = 24530,
    kXmSource = 24531,
    kXmTimeLabel = 24532,
    kXmTime = 24533,
};

// The four stages of an import, in the order they run.
enum XmlStage : int { kStageReader = 0, kStageFilter = 1, kStageSelection = 2, kStageStorage = 3 };

XmlImportGroup& importStage(XMLImportCfg& cfg, int stage);
const XmlImportGroup& importStage(const XMLImportCfg& cfg, int stage);
// The stage's number: the reader's validation mode, the storage's
// enforcement; the filter's and the selection's stay as read.
LONG& importStageOption(XMLImportCfg& cfg, int stage);
// The third column of a stage's row: the reader's validation, the storage's
// map and enforcement, nothing for the other two.
std::string importStageDetail(const XMLImportCfg& cfg, int stage);
// The number of names set among three.
int namedCount(const NameTriple& names);

// The entry of a map whose document class and XML name are these, ignoring
// case; -1 when none.
int findMapEntry(const std::vector<XmlMapEntry>& entries, std::string_view documentClass, std::string_view xmlName);
// Adds the entry, or updates the one of the same key with its template,
// profile updates, kind and flag; the index it has.
int putMapEntry(std::vector<XmlMapEntry>& entries, const XmlMapEntry& entry);

class XmlImportDialog : public EditorDialog {
public:
    XmlImportDialog(ClientLib* lib, XMLImportCfg* record, LONG mode, std::string sourceName);
    bool save() override;
    int selectedStage() const { return stage_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    XMLImportCfg* cfg() const { return reinterpret_cast<XMLImportCfg*>(record_); }
    void showPage();
    void showStageRow(int stage);
    void chooseStage(int stage);
    void updateStage();

    int stage_ = -1;
    bool filling_ = false;   // check marks set by the editor itself
};

class XmlExportDialog : public EditorDialog {
public:
    XmlExportDialog(ClientLib* lib, XMLExportCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    XMLExportCfg* cfg() const { return reinterpret_cast<XMLExportCfg*>(record_); }
    void showPage();
};

class XmlMapDialog : public EditorDialog {
public:
    XmlMapDialog(ClientLib* lib, XMLMapCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    XMLMapCfg* cfg() const { return reinterpret_cast<XMLMapCfg*>(record_); }
    void showPage();
    void showRow(int index);
    void writeEntries();
    void addEntry();
    void deleteEntries();
    void showEntry(int row);

    std::vector<XmlMapEntry> entries_;
};

// 1 when the node is one of the XML settings folders or objects served here.
bool isXmlSettingsNode(SHORT nodeType);
int xmlSettingsCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// Runs the editor of a kind (70, 71 or 72) on the node's library; 1 when it stored.
int runXmlEditor(ClientLib* lib, CfgNode* node, LONG objectType, LONG mode, plat::HWND owner);

} // namespace cfgtw
