// designer/areas/rendition/rendcfgdlg.h — the rendition configuration
// editor: one rendition queue on the frame the print editor shares, with
// the always-new and compound-parents settings and the options page of its
// rendition type.
#pragma once

#include "designer/areas/common/grouplist.h"
#include "designer/areas/common/queuedlg.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

struct ClientLib;

namespace cfgrn {

inline constexpr UINT kRenditionCfgDialog = 28500;

enum RenditionType : LONG {
    kTypePdf = 0, kTypeTiff = 1, kTypeThumbnail = 2, kTypeUnused = 3, kTypeUserDefined = 4, kTypeGroup = 5,
    kTypeNative = 6, kTypeXml = 7,
};

// Always a new rendition (the service skips its check for an existing one).
inline constexpr DWORD kAlwaysNew = 1u << 1;
inline constexpr unsigned kParentsShift = 2;
inline constexpr DWORD kParentsMask = 0xFu << kParentsShift;

// ---- The group of a group rendition --------------------------------------------------

inline constexpr int kMaxGroupEntries = kRendMapEntryCount;   // 20
using GroupEntry = cfgarea::GroupRow;   // target: the rendition configuration
std::vector<GroupEntry> groupEntries(const RenditionCfg& cfg);
bool addGroupEntry(RenditionCfg& cfg, const GroupEntry& entry);
bool removeGroupEntry(RenditionCfg& cfg, int index);
// True when the group reaches itself through its entries or the group
// configurations they name; the service would pass the request round.
using RenditionReader = bool (*)(void* context, const std::string& name, RenditionCfg& out);
bool groupReachesItself(const RenditionCfg& cfg, RenditionReader read, void* context);
bool groupReachesItself(const RenditionCfg& cfg, ClientLib* lib);

// ---- PDF watermarks and TIFF size rules ---------------------------------------------

inline constexpr int kMaxWatermarks = kRendChannelCount;   // 5
// A watermark's numbers and their ranges (the start and end page count only
// with the page range set); the colour is a COLORREF.
inline constexpr LONG kMarkPageHigh = 1000, kMarkPlaceHigh = 100, kMarkAngleHigh = 360, kMarkOpacityHigh = 100;
struct Watermark {
    std::string value, font;
    LONG fontSize = 0, startPage = 0, endPage = 100;
    bool pageRange = false;
    DWORD colour = 0;
    LONG x = 50, y = 50, angle = 0, opacity = 0;
    LONG type = 0;   // 0 text; 1 and 2 are only shown
};
// The watermarks up to the first without a value (where the service stops).
std::vector<Watermark> watermarks(const RenditionCfg& cfg);
// A watermark without a value is not added; with replace >= 0 it takes that
// entry's place, otherwise the first free one (false when all five are used).
bool addWatermark(RenditionCfg& cfg, const Watermark& mark, int replace);
bool removeWatermark(RenditionCfg& cfg, int index);

inline constexpr int kMaxTiffRules = kRendFileEntryCount;   // 10
struct TiffRule {
    std::string property, value;
    LONG compare = 0, width = 1000, height = 1000;
};
std::vector<TiffRule> tiffRules(const RenditionCfg& cfg);
// A rule for a property and value already listed replaces that rule's
// sizes in its place; any other is appended (false with ten rules).
bool addTiffRule(RenditionCfg& cfg, const TiffRule& rule);
bool removeTiffRule(RenditionCfg& cfg, int index);

// Thumbnail sections: the grid's code gives 0, 4, 9 or 16 sections.
int thumbnailSections(DWORD grid);

enum RenditionCfgControl : int {
    kRcAlwaysNew = cfgarea::kQdFirstOwn, kRcParentsLabel, kRcParents,
    // PDF: three sub-pages
    kRcPdfTabs,
    kRcPdfPrint, kRcPdfBySystem, kRcPdfWithConfig, kRcPdfPrinterLabel, kRcPdfPrinter, kRcPdfPrintSetup,
    kRcPdfShellPrint, kRcPdfApplicationLabel, kRcPdfApplication, kRcPdfArgumentsLabel, kRcPdfArguments,
    kRcPdfConvert, kRcPdfNoConversion, kRcPdfPrintCfgLabel, kRcPdfPrintCfg,
    kRcPdfGenerate, kRcPdfDistiller, kRcPdfCustom, kRcPdfJobOptionsLabel, kRcPdfJobOptions, kRcPdfGeneratorLabel,
    kRcPdfGenerator, kRcPdfGeneratorArgsLabel, kRcPdfGeneratorArgs,
    kRcMarks, kRcMarkValueLabel, kRcMarkValue, kRcMarkInsert, kRcMarkTypeLabel, kRcMarkType, kRcMarkRangeLabel,
    kRcMarkRange, kRcMarkStartLabel, kRcMarkStart, kRcMarkEndLabel, kRcMarkEnd, kRcMarkXLabel, kRcMarkX,
    kRcMarkYLabel, kRcMarkY, kRcMarkAngleLabel, kRcMarkAngle, kRcMarkOpacityLabel, kRcMarkOpacity,
    kRcMarkColourLabel, kRcMarkColour, kRcMarkFontLabel, kRcMarkFont, kRcMarkSizeLabel, kRcMarkSize,
    kRcMarkChooseFont, kRcMarkAdd, kRcMarkRemove,
    // TIFF
    kRcTiffFormatLabel, kRcTiffFormat, kRcTiffSourceLabel, kRcTiffSource, kRcTiffWidthLabel, kRcTiffWidth,
    kRcTiffHeightLabel, kRcTiffHeight, kRcTiffPluginLabel, kRcTiffPlugin,
    kRcRulePropertyLabel, kRcRuleProperty, kRcRuleValueLabel, kRcRuleValue, kRcRuleCompare, kRcRuleWidthLabel,
    kRcRuleWidth, kRcRuleHeightLabel, kRcRuleHeight, kRcRuleAdd, kRcRuleRemove, kRcRules,
    // thumbnail
    kRcThumbSizeLabel, kRcThumbSize, kRcThumbDepthLabel, kRcThumbDepth, kRcThumbBackgroundLabel,
    kRcThumbBackground, kRcThumbGridLabel, kRcThumbGrid, kRcThumbWholePage, kRcThumbSection1,
    kRcThumbSection16 = kRcThumbSection1 + 15,
    // user defined
    kRcUserPluginLabel, kRcUserPlugin,
    // group
    kRcGroupConfigLabel, kRcGroupConfig, kRcGroupPropertyLabel, kRcGroupProperty, kRcGroupValueLabel,
    kRcGroupValue, kRcGroupCompare, kRcGroupDefault, kRcGroupAdd, kRcGroupRemove, kRcGroupEntries,
    // native
    kRcNativeDelete,
    // XML publish
    // XML publish: the export settings from a named configuration or a
    // property; the second source a library document, a property or a DTD
    // component configuration, each with its own control.
    kRcXmlFromConfig, kRcXmlFromProperty, kRcXmlNameLabel, kRcXmlName, kRcXmlPropertyLabel, kRcXmlProperty,
    kRcXmlSecond, kRcXmlSecondDocument, kRcXmlSecondFromProperty, kRcXmlSecondDtd,
    kRcXmlDocumentLabel, kRcXmlDocument, kRcXmlSelect, kRcXmlProperties,
    kRcXmlSecondPropertyLabel, kRcXmlSecondProperty, kRcXmlSecondNameLabel, kRcXmlSecondName,
    kRcXmlText1Label, kRcXmlText1, kRcXmlText2Label, kRcXmlText2,
    kRcLast = kRcXmlText2,
};

class RenditionCfgDialog : public cfgarea::QueueCfgDialog {
public:
    RenditionCfgDialog(ClientLib* lib, RenditionCfg* record, LONG mode, std::string oldName);
    ~RenditionCfgDialog() override;

protected:
    bool callbacksOffered(LONG type) const override;
    bool heldOffered(LONG type) const override { return type != kTypeGroup; }
    std::vector<std::pair<int, int>> generalControls() const override { return {{kRcAlwaysNew, kRcParents}}; }
    std::vector<std::pair<int, int>> typeControls(LONG type) const override;
    void initPages() override;
    void typeShown(LONG type) override;
    bool usableInView(int id) const override { return id == kRcPdfTabs || id == kRcGroupEntries; }
    void typeChanged(LONG type) override;
    void loadPages() override;
    bool savePages(LONG type) override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void gridChanged();
    // The PDF sub-page chosen, the side of the printing chosen and what the
    // check boxes and radios enable.
    void showPdfPage();
    void enablePdf();
    void showTiffPage();
    void setPdfRadio(int first, int second, bool secondChosen);
    void markChosen();
    void ruleChosen();
    void entryChosen();
    void chooseMarkFont();
    void chooseMarkColour();
    void showMarkColour(DWORD colour);
    void insertMarkProperty();
    void choosePrinter();
    // What the XML publish choices enable; the library document of its
    // second source.
    void enableXml();
    // Property lists show display names and keep each name's place in the
    // name list as the item's data; the stored name is the property's name.
    void fillProperties(int combo);
    void selectProperty(int combo, const std::string& name);
    std::string chosenProperty(int combo) const;
    void selectDocument();
    void showDocumentTitle();
    void fillGroup();
    void fillMarks();
    void fillRules();
    void addMark();
    void removeMarks();
    void addRule();
    void removeRules();
    void addEntry();
    void removeEntry();
    void selectName(int combo, const std::string& name);
    std::string chosenName(int combo, bool noneFirst) const;

    RenditionCfg* cfg_;
    std::vector<std::string> renditions_;
    DWORD markColour_ = 0;
    plat::ImageListHandle swatch_;
};

// The editor for the rendition area's commands: 1 when something was stored.
int runRenditionEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                       plat::HWND owner);

} // namespace cfgrn
