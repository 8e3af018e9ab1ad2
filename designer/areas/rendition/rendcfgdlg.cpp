// designer/areas/rendition/rendcfgdlg.cpp — the rendition configuration
// editor: its general settings and the options of each rendition type.

#include "designer/areas/rendition/rendcfgdlg.h"

#include "designer/areas/common/runeditor.h"

#include "designer/areas/common/grouplist.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/fontdialog.h"
#include "platform/imagelist.h"
#include "platform/printing.h"
#include "platform/viewservices.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cfgrn {
using cfgarea::areaString;
using cfgarea::fieldText;
using cfgarea::setBit;
using cfgarea::setBits;
using cfgarea::putField;
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Message numbers handed to refuse(). The first is used when a group would contain itself, the
// other two when a picked document can't be taken.
constexpr UINT kMsgGroupLoops = 41124, kMsgSelectionFailed = 0x4E04, kMsgOtherLibrary = 0x4E07;
// Both loadPages and savePages clamp the default TIFF size to this range, so a stored 0 shows as
// 100 and a typed 2000000 is stored as 1000000.
constexpr LONG kTiffSizeLow = 100, kTiffSizeHigh = 1000000, kTiffSizeDefault = 1000;
// The first two are object kinds whose configuration names fill the XML combos. kGroupMethod is
// compared with the low four bits of a print configuration's dwType, to leave such configurations
// out of the PDF page.
constexpr LONG kXmlExportKind = 72, kDtdComponentKind = 39, kGroupMethod = 4;
// Bases of two runs of radio button texts. The first source uses 41100 and 41101, the second uses
// 41102 to 41104, so another choice for the first source would need a text number outside its run.
constexpr UINT kXmlSourceBase = 41100, kXmlSecondBase = 41102;

// The PDF options word.
constexpr DWORD kPdfPrint = 1u << 0, kPdfGenerate = 1u << 1, kPdfShellPrint = 1u << 2, kPdfWithConfig = 1u << 3,
                kPdfCustom = 1u << 4, kPdfNoConversion = 1u << 5;
// The PDF sub-pages: printing, generation, watermarks.
constexpr UINT kPdfPages[] = {28690, 28691, 28692};
// kMarkAllPages + 1 is the text for a page range. kMarkShownTypes is the text of type 1, and later
// types count up from it: type 2 shows text 28655.
constexpr UINT kMarkTypeText = 28656, kMarkAllPages = 28657, kMarkShownTypes = 28654;
constexpr int kSwatchWidth = 48, kSwatchHeight = 16;
// Width of a watermark value in characters. The edit limit, the cut in addMark and the length test
// in insertMarkProperty all use it, so they change together.
constexpr std::size_t kMarkValueChars = 64;
// Set-up of one watermark spin control. It runs from 0 to high and starts at initial.
struct MarkSpin {
    int id;
    LONG high, initial;
};
// The order of these rows is relied on: markChosen pairs them by index with its own array of
// start, end, x, y, angle and opacity. Reordering one without the other would load values into the
// wrong spins.
constexpr MarkSpin kMarkSpins[] = {{kRcMarkStart, kMarkPageHigh, 0},    {kRcMarkEnd, kMarkPageHigh, 100},
                                   {kRcMarkX, kMarkPlaceHigh, 50},      {kRcMarkY, kMarkPlaceHigh, 50},
                                   {kRcMarkAngle, kMarkAngleHigh, 0},   {kRcMarkOpacity, kMarkOpacityHigh, 0}};

// Reads a packed field. With word 0x1B, mask 0xC and shift 2, the masked value is 0x8 and the
// result is 2.
DWORD bits(DWORD word, DWORD mask, unsigned shift) { return (word & mask) >> shift; }

const cfgarea::QueueTexts kTexts{kRenditionCfgDialog, "Rendition Configuration", {28520, 28521, 28522, 28523},
                                 28530, 28531, 28532, 28533, 28534, 28540,
                                 {kTypePdf, kTypeTiff, kTypeThumbnail, kTypeNative, kTypeXml, kTypeUserDefined,
                                  kTypeGroup},
                                 kTypePdf, 28580, 28585, 28591, 28660, 28670, 28674, 28600, "Rendition type:"};

// Builds the templates for the controls of all type pages. Other methods show, hide or enable
// these controls by runs of ids, first to last, so a control added to a page needs an id inside
// the run that should govern it and outside the others.
std::vector<plat::ControlTemplate> typeControlTemplates()
{
    std::vector<plat::ControlTemplate> c{
        {kRcAlwaysNew, ControlKind::kCheckBox, "Always make a new rendition"},
        {kRcParentsLabel, ControlKind::kStatic, "Compound parents:"},
        {kRcParents, ControlKind::kCombo},
        {kRcPdfTabs, ControlKind::kTab},
        {kRcPdfPrint, ControlKind::kCheckBox, "Print the document to a file"},
        {kRcPdfBySystem, ControlKind::kRadio, "Print on a system printer", st::kGroup},
        {kRcPdfWithConfig, ControlKind::kRadio, "Print with a print configuration"},
        {kRcPdfPrinterLabel, ControlKind::kStatic, "System printer:"},
        {kRcPdfPrinter, ControlKind::kEdit},
        {kRcPdfPrintSetup, ControlKind::kButton, "Printer..."},
        {kRcPdfShellPrint, ControlKind::kCheckBox, "Print with the program registered for the file type"},
        {kRcPdfApplicationLabel, ControlKind::kStatic, "Printing program:"},
        {kRcPdfApplication, ControlKind::kEdit},
        {kRcPdfArgumentsLabel, ControlKind::kStatic, "Its arguments:"},
        {kRcPdfArguments, ControlKind::kEdit},
        {kRcPdfConvert, ControlKind::kRadio, "Convert the printed file", st::kGroup},
        {kRcPdfNoConversion, ControlKind::kRadio, "Keep the printed file as it is"},
        {kRcPdfPrintCfgLabel, ControlKind::kStatic, "Print configuration:"},
        {kRcPdfPrintCfg, ControlKind::kCombo},
        {kRcPdfGenerate, ControlKind::kCheckBox, "Generate the PDF"},
        {kRcPdfDistiller, ControlKind::kRadio, "Generate it with the distiller", st::kGroup},
        {kRcPdfCustom, ControlKind::kRadio, "Generate it with a program of its own"},
        {kRcPdfJobOptionsLabel, ControlKind::kStatic, "Job options file:"},
        {kRcPdfJobOptions, ControlKind::kEdit},
        {kRcPdfGeneratorLabel, ControlKind::kStatic, "Generating program:"},
        {kRcPdfGenerator, ControlKind::kEdit},
        {kRcPdfGeneratorArgsLabel, ControlKind::kStatic, "Its arguments:"},
        {kRcPdfGeneratorArgs, ControlKind::kEdit},
        {kRcMarks, ControlKind::kListView, "", st::kMultiSelect},
        {kRcMarkValueLabel, ControlKind::kStatic, "Watermark text:"},
        {kRcMarkValue, ControlKind::kEdit},
        {kRcMarkInsert, ControlKind::kButton, "Property..."},
        {kRcMarkTypeLabel, ControlKind::kStatic, "Watermark type:"},
        {kRcMarkType, ControlKind::kCombo},
        {kRcMarkRangeLabel, ControlKind::kStatic, "Pages:"},
        {kRcMarkRange, ControlKind::kCombo},
        {kRcMarkStartLabel, ControlKind::kStatic, "From page:"},
        {kRcMarkStart, ControlKind::kSpin},
        {kRcMarkEndLabel, ControlKind::kStatic, "To page:"},
        {kRcMarkEnd, ControlKind::kSpin},
        {kRcMarkXLabel, ControlKind::kStatic, "Across the page (%):"},
        {kRcMarkX, ControlKind::kSpin},
        {kRcMarkYLabel, ControlKind::kStatic, "Down the page (%):"},
        {kRcMarkY, ControlKind::kSpin},
        {kRcMarkAngleLabel, ControlKind::kStatic, "Text angle:"},
        {kRcMarkAngle, ControlKind::kSpin},
        {kRcMarkOpacityLabel, ControlKind::kStatic, "Opacity (%):"},
        {kRcMarkOpacity, ControlKind::kSpin},
        {kRcMarkColourLabel, ControlKind::kStatic, "Text colour (click to change):"},
        {kRcMarkColour, ControlKind::kStatic, "", st::kMouseInput},
        {kRcMarkFontLabel, ControlKind::kStatic, "Font:"},
        {kRcMarkFont, ControlKind::kEdit},
        {kRcMarkSizeLabel, ControlKind::kStatic, "Font size:"},
        {kRcMarkSize, ControlKind::kEdit, "", st::kNumber},
        {kRcMarkChooseFont, ControlKind::kButton, "Font..."},
        {kRcMarkAdd, ControlKind::kButton, "Add"},
        {kRcMarkRemove, ControlKind::kButton, "Remove"},
        {kRcTiffFormatLabel, ControlKind::kStatic, "TIFF format:"},
        {kRcTiffFormat, ControlKind::kCombo},
        {kRcTiffSourceLabel, ControlKind::kStatic, "Image size from:"},
        {kRcTiffSource, ControlKind::kCombo},
        {kRcTiffWidthLabel, ControlKind::kStatic, "Width:"},
        {kRcTiffWidth, ControlKind::kEdit, "", st::kNumber},
        {kRcTiffHeightLabel, ControlKind::kStatic, "Height:"},
        {kRcTiffHeight, ControlKind::kEdit, "", st::kNumber},
        {kRcTiffPluginLabel, ControlKind::kStatic, "Size plug-in:"},
        {kRcTiffPlugin, ControlKind::kCombo},
        {kRcRulePropertyLabel, ControlKind::kStatic, "Rule property:"},
        {kRcRuleProperty, ControlKind::kCombo},
        {kRcRuleValueLabel, ControlKind::kStatic, "Value:"},
        {kRcRuleValue, ControlKind::kEdit},
        {kRcRuleCompare, ControlKind::kCombo},
        {kRcRuleWidthLabel, ControlKind::kStatic, "Width:"},
        {kRcRuleWidth, ControlKind::kEdit, "", st::kNumber},
        {kRcRuleHeightLabel, ControlKind::kStatic, "Height:"},
        {kRcRuleHeight, ControlKind::kEdit, "", st::kNumber},
        {kRcRuleAdd, ControlKind::kButton, "Add"},
        {kRcRuleRemove, ControlKind::kButton, "Remove"},
        {kRcRules, ControlKind::kListView, "", st::kMultiSelect},
        {kRcThumbSizeLabel, ControlKind::kStatic, "Size:"},
        {kRcThumbSize, ControlKind::kCombo},
        {kRcThumbDepthLabel, ControlKind::kStatic, "Colours:"},
        {kRcThumbDepth, ControlKind::kCombo},
        {kRcThumbBackgroundLabel, ControlKind::kStatic, "Background:"},
        {kRcThumbBackground, ControlKind::kCombo},
        {kRcThumbGridLabel, ControlKind::kStatic, "Sections:"},
        {kRcThumbGrid, ControlKind::kCombo},
        {kRcThumbWholePage, ControlKind::kCheckBox, "Also the whole page"},
    };
    // The templates below take c_str() pointers into these strings. Being static, the strings
    // outlive this call and the returned list, which a local vector would not.
    static const std::vector<std::string> sectionNames = [] {
        std::vector<std::string> names;
        for (int i = 1; i <= 16; ++i)
            names.push_back("Section " + std::to_string(i));
        return names;
    }();
    // The sixteen section boxes have consecutive ids from kRcThumbSection1. Loading, saving and
    // gridChanged all address a box as that id plus its index.
    for (int i = 0; i < 16; ++i)
        c.push_back({kRcThumbSection1 + i, ControlKind::kCheckBox, sectionNames[static_cast<std::size_t>(i)].c_str()});
    // The remaining templates follow the section boxes, which come from a loop and so can't sit
    // inside the first list. The XML radio buttons have no text here because initPages gives them
    // theirs.
    for (plat::ControlTemplate t : std::vector<plat::ControlTemplate>{
             {kRcUserPluginLabel, ControlKind::kStatic, "Rendering plug-in:"},
             {kRcUserPlugin, ControlKind::kCombo},
             {kRcGroupConfigLabel, ControlKind::kStatic, "Configuration:"},
             {kRcGroupConfig, ControlKind::kCombo},
             {kRcGroupPropertyLabel, ControlKind::kStatic, "Property:"},
             {kRcGroupProperty, ControlKind::kCombo},
             {kRcGroupValueLabel, ControlKind::kStatic, "Value:"},
             {kRcGroupValue, ControlKind::kEdit},
             {kRcGroupCompare, ControlKind::kCombo},
             {kRcGroupDefault, ControlKind::kCheckBox, "Default configuration"},
             {kRcGroupAdd, ControlKind::kButton, "Add"},
             {kRcGroupRemove, ControlKind::kButton, "Remove"},
             {kRcGroupEntries, ControlKind::kListView},
             {kRcNativeDelete, ControlKind::kCheckBox, "Delete the source document once its outputs are done"},
             {kRcXmlFromConfig, ControlKind::kRadio, "", st::kGroup},
             {kRcXmlFromProperty, ControlKind::kRadio},
             {kRcXmlNameLabel, ControlKind::kStatic, "Export configuration:"},
             {kRcXmlName, ControlKind::kCombo},
             {kRcXmlPropertyLabel, ControlKind::kStatic, "Property with its name:"},
             {kRcXmlProperty, ControlKind::kCombo},
             {kRcXmlSecond, ControlKind::kCheckBox, "Use a second source"},
             {kRcXmlSecondDocument, ControlKind::kRadio, "", st::kGroup},
             {kRcXmlSecondFromProperty, ControlKind::kRadio},
             {kRcXmlSecondDtd, ControlKind::kRadio},
             {kRcXmlDocumentLabel, ControlKind::kStatic, "Document:"},
             {kRcXmlDocument, ControlKind::kEdit, "", plat::style::kReadOnly},
             {kRcXmlSelect, ControlKind::kButton, "Select..."},
             {kRcXmlProperties, ControlKind::kButton, "Properties..."},
             {kRcXmlSecondPropertyLabel, ControlKind::kStatic, "Second source's property:"},
             {kRcXmlSecondProperty, ControlKind::kCombo},
             {kRcXmlSecondNameLabel, ControlKind::kStatic, "DTD component configuration:"},
             {kRcXmlSecondName, ControlKind::kCombo},
             {kRcXmlText1Label, ControlKind::kStatic, "First text:"},
             {kRcXmlText1, ControlKind::kEdit},
             {kRcXmlText2Label, ControlKind::kStatic, "Second text:"},
             {kRcXmlText2, ControlKind::kEdit}})
        c.push_back(t);
    return c;
}

// Hands the base dialog pointers into the caller's record rather than copies. What it writes
// through them lands in the same record the type pages edit, so the record has to stay alive as
// long as the dialog.
cfgarea::QueueRecord queueRecord(RenditionCfg* r)
{
    return {reinterpret_cast<DmObj*>(r), &r->dwFlags1, &r->dwFlags2, &r->dwFlags3, &r->dwFlags4, r->alValues,
            {&r->names1, &r->names2, &r->names3, &r->names4}, r->achDescription, &r->dwType};
}

// Key of a group entry for the shared group helpers, which take it as a function because groups,
// watermarks and TIFF rules keep their key in different fields.
const char* configOf(const RendMapEntry& e) { return e.achName1; }


} // namespace

// ---- Group entries ---------------------------------------------------------------------

std::vector<GroupEntry> groupEntries(const RenditionCfg& cfg)
{
    // The default entry is not marked in the entry itself: type5.lValue holds its index. With
    // lValue 2 the third entry gets isDefault, and with -1 no entry does. The position in the
    // result equals the slot in the record, and list rows rely on that.
    std::vector<GroupEntry> out;
    const RendType5& g = cfg.rendition.type5;
    const int count = cfgarea::groupCount(g.entries, kMaxGroupEntries, configOf);
    for (int i = 0; i < count; ++i)
        out.push_back({fieldText(g.entries[i].achName1), fieldText(g.entries[i].achText),
                       fieldText(g.entries[i].achName2), g.entries[i].lValue, g.lValue == i});
    return out;
}

// The entry starts zeroed, so no field is left undefined. The record's default index goes along
// with the entries because adding a default entry has to change both together.
bool addGroupEntry(RenditionCfg& cfg, const GroupEntry& entry)
{
    RendMapEntry e{};
    putField(e.achName1, entry.target);
    putField(e.achText, entry.property);
    putField(e.achName2, entry.value);
    e.lValue = entry.compare;
    return cfgarea::groupAdd(cfg.rendition.type5.lValue, cfg.rendition.type5.entries, kMaxGroupEntries, configOf, e,
                             entry.isDefault);
}

// Takes the slot index that groupEntries and the list rows share. The default index is passed too,
// since removing an entry can change which slot it should point at.
bool removeGroupEntry(RenditionCfg& cfg, int index)
{
    return cfgarea::groupRemove(cfg.rendition.type5.lValue, cfg.rendition.type5.entries, kMaxGroupEntries, configOf,
                                index, false);
}

// Starts from the targets in the given record, which may hold unsaved edits, and follows them by
// name through reader. A configuration that can't be read, or that is not a group, yields false
// from the callback and adds no further names.
bool groupReachesItself(const RenditionCfg& cfg, RenditionReader read, void* context)
{
    std::vector<std::string> first;
    for (const GroupEntry& e : groupEntries(cfg))
        first.push_back(e.target);
    // One buffer serves every member that is read. Its targets are copied out as strings before
    // the next read overwrites it.
    auto member = std::make_unique<RenditionCfg>();
    return cfgarea::groupReaches(fieldText(cfg.hdr.achName), first,
                                 [&](const std::string& name, std::vector<std::string>& next) {
                                     if (!read(context, name, *member) || (member->dwType & 0xFu) != kTypeGroup)
                                         return false;
                                     for (const GroupEntry& e : groupEntries(*member))
                                         next.push_back(e.target);
                                     return true;
                                 });
}

// Supplies a reader that takes members from the library. The lambda captures nothing, so the
// library and its type travel through the context pointer; the context lives on this stack frame
// for the whole call.
bool groupReachesItself(const RenditionCfg& cfg, ClientLib* lib)
{
    struct Context { ClientLib* lib; LONG libType; } c{lib, cfg.hdr.libType};
    return groupReachesItself(
        cfg,
        [](void* p, const std::string& name, RenditionCfg& out) {
            auto* ctx = static_cast<Context*>(p);
            // The buffer still holds the member read before, so it is wiped and initialised again
            // for each name. The name has to be set after both steps, or they would erase it, and
            // before the read, which finds the record by it.
            std::memset(static_cast<void*>(&out), 0, sizeof out);
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&out), ctx->libType, vyxDmObjTypeRenditionCfg, nullptr);
            putField(out.hdr.achName, name);
            return SUCCEEDED(vyxcfgutil_cfgRead(reinterpret_cast<DmObj*>(&out), ctx->lib, 0));
        },
        &c);
}

namespace {

// Key of a watermark slot for the group helpers: its text. addWatermark refuses an empty one.
const char* markValueOf(const RendChannel& c) { return c.achName1; }
// Key of a TIFF rule slot: the property name, which addTiffRule requires.
const char* ruleOf(const RendFileEntry& e) { return e.achText1; }
// Layout of a watermark's dwFlags: the low three bits are the type and bit 3 says that a page
// range applies. A value of 0x9 is type 1 with a range.
constexpr DWORD kMarkTypeMask = 0x7u, kMarkRange = 1u << 3;

} // namespace

// Copies the used slots out in order, so an index into the result is also the index that
// addWatermark and removeWatermark take. The stored numbers are passed on as they are; the limits
// are applied when a mark is written.
std::vector<Watermark> watermarks(const RenditionCfg& cfg)
{
    std::vector<Watermark> out;
    const RendChannel* c = cfg.rendition.type0.channels;
    for (int i = 0; i < cfgarea::groupCount(c, kMaxWatermarks, markValueOf); ++i) {
        Watermark m;
        m.value = fieldText(c[i].achName1);
        m.font = fieldText(c[i].achName2);
        m.fontSize = c[i].lValue8;
        m.startPage = c[i].lValue2;
        m.endPage = c[i].lValue3;
        m.pageRange = (c[i].dwFlags & kMarkRange) != 0;
        m.colour = static_cast<DWORD>(c[i].lValue1);
        m.x = c[i].lValue4;
        m.y = c[i].lValue5;
        // The numbered fields do not follow the order of the structure: angle is lValue7 and
        // opacity lValue6. addWatermark has to use the same pairing.
        m.angle = c[i].lValue7;
        m.opacity = c[i].lValue6;
        m.type = static_cast<LONG>(c[i].dwFlags & kMarkTypeMask);
        out.push_back(m);
    }
    return out;
}

// Writes one mark, either over an existing slot or after the last one, and returns false without
// touching the record when the text is empty or there is no room.
bool addWatermark(RenditionCfg& cfg, const Watermark& mark, int replace)
{
    RendChannel* c = cfg.rendition.type0.channels;
    if (mark.value.empty())
        return false;
    const int count = cfgarea::groupCount(c, kMaxWatermarks, markValueOf);
    // With three marks stored, replace 1 gives slot 1, while -1 or 7 gives slot 3, the next one
    // after the last. When all slots are used, replacing still works and appending fails the test
    // below.
    const int at = replace >= 0 && replace < count ? replace : count;
    if (at >= kMaxWatermarks)
        return false;
    // A replaced mark starts from its old contents, so flag bits that this editor does not know
    // survive. A new one starts zeroed.
    RendChannel e = at < count ? c[at] : RendChannel{};
    putField(e.achName1, mark.value);
    putField(e.achName2, mark.font);
    e.lValue8 = mark.fontSize;
    e.lValue2 = std::clamp<LONG>(mark.startPage, 0, kMarkPageHigh);
    e.lValue3 = std::clamp<LONG>(mark.endPage, 0, kMarkPageHigh);
    // Keeps the three colour bytes and drops the top byte of the value.
    e.lValue1 = static_cast<LONG>(mark.colour & 0xFFFFFFu);
    e.lValue4 = std::clamp<LONG>(mark.x, 0, kMarkPlaceHigh);
    e.lValue5 = std::clamp<LONG>(mark.y, 0, kMarkPlaceHigh);
    e.lValue7 = std::clamp<LONG>(mark.angle, 0, kMarkAngleHigh);
    e.lValue6 = std::clamp<LONG>(mark.opacity, 0, kMarkOpacityHigh);
    // Clears the four bits this editor owns and sets them anew. Old flags 0x18 with type 1 and no
    // range become 0x11: bit 4 is kept and the range bit goes.
    e.dwFlags = (e.dwFlags & ~(kMarkTypeMask | kMarkRange)) | (static_cast<DWORD>(mark.type) & kMarkTypeMask) |
                (mark.pageRange ? kMarkRange : 0);
    c[at] = e;
    return true;
}

bool removeWatermark(RenditionCfg& cfg, int index)
{
    // Watermarks have no default entry, but the shared helper expects a default index. This
    // throwaway variable satisfies it and is not stored.
    LONG noDefault = -1;
    return cfgarea::groupRemove(noDefault, cfg.rendition.type0.channels, kMaxWatermarks, markValueOf, index, false);
}

// Lists the used rule slots in order. As with the marks, the position in the result is the index
// that removeTiffRule expects.
std::vector<TiffRule> tiffRules(const RenditionCfg& cfg)
{
    std::vector<TiffRule> out;
    const RendFileEntry* e = cfg.rendition.type1.entries;
    for (int i = 0; i < cfgarea::groupCount(e, kMaxTiffRules, ruleOf); ++i)
        out.push_back({fieldText(e[i].achText1), fieldText(e[i].achText2), e[i].lValue1, e[i].lValue2, e[i].lValue3});
    return out;
}

// A rule is identified by its property and value without regard to case. Adding one that matches
// replaces it, even if the comparison or size differs; otherwise it goes after the last rule.
bool addTiffRule(RenditionCfg& cfg, const TiffRule& rule)
{
    RendFileEntry* e = cfg.rendition.type1.entries;
    if (rule.property.empty())
        return false;
    const int count = cfgarea::groupCount(e, kMaxTiffRules, ruleOf);
    // Starting at count means append unless a match is found. A match in a full table therefore
    // still succeeds, because at is then below kMaxTiffRules.
    int at = count;
    for (int i = 0; i < count; ++i)
        if (plat::equalsIgnoringCase(fieldText(e[i].achText1), rule.property) &&
            plat::equalsIgnoringCase(fieldText(e[i].achText2), rule.value))
            at = i;
    if (at >= kMaxTiffRules)
        return false;
    RendFileEntry entry{};
    putField(entry.achText1, rule.property);
    // The cut at 127 characters matches the text limit that initPages sets on the value field.
    putField(entry.achText2, rule.value.substr(0, 127));
    entry.lValue1 = rule.compare;
    // Sizes are brought into range instead of being refused. An empty width field arrives as 0 and
    // is stored as 100.
    entry.lValue2 = std::clamp<LONG>(rule.width, 100, 1000000);
    entry.lValue3 = std::clamp<LONG>(rule.height, 100, 1000000);
    e[at] = entry;
    return true;
}

bool removeTiffRule(RenditionCfg& cfg, int index)
{
    // TIFF rules have no default either, so the helper gets a dummy index here too.
    LONG noDefault = -1;
    return cfgarea::groupRemove(noDefault, cfg.rendition.type1.entries, kMaxTiffRules, ruleOf, index, false);
}

// Number of sections for a grid choice: 1, 2 and 3 stand for 2 by 2, 3 by 3 and 4 by 4. The choice
// is stored in three bits, so 4 to 7 can be read from a record; they give no sections, like 0.
int thumbnailSections(DWORD grid)
{
    switch (grid) {
    case 1: return 4;
    case 2: return 9;
    case 3: return 16;
    default: return 0;
    }
}

// ---- The dialog --------------------------------------------------------------------------

RenditionCfgDialog::RenditionCfgDialog(ClientLib* lib, RenditionCfg* record, LONG mode, std::string oldName)
    : QueueCfgDialog(kTexts, typeControlTemplates(), kRcLast, lib, queueRecord(record), mode, std::move(oldName)),
      cfg_(record), swatch_(plat::createImageList(kSwatchWidth, kSwatchHeight, 1))
{
}

// Releases the image list that the constructor made for the colour swatch. Nothing else in this
// class destroys it.
RenditionCfgDialog::~RenditionCfgDialog()
{
    plat::destroyImageList(swatch_);
}

bool RenditionCfgDialog::callbacksOffered(LONG type) const
{
    return type != kTypeThumbnail && type != kTypeUserDefined && type != kTypeGroup;
}

// Returns inclusive runs of ids that belong to a type. For PDF and TIFF this is just the coarse
// set, which showPdfPage and showTiffPage then refine.
std::vector<std::pair<int, int>> RenditionCfgDialog::typeControls(LONG type) const
{
    switch (type) {
    case kTypePdf: return {{kRcPdfTabs, kRcPdfTabs}};   // the sub-page's own: showPdfPage
    case kTypeTiff: return {{kRcTiffFormatLabel, kRcRules}};
    case kTypeThumbnail: {
        // The thumbnail set depends on the grid chosen at the moment of the call. Grid 2 gives
        // nine sections, so the run ends at kRcThumbSection1 + 8; grid 0 leaves out the section
        // boxes and the whole-page box.
        const int shown = thumbnailSections(static_cast<DWORD>(selectedData(kRcThumbGrid, 0)));
        std::vector<std::pair<int, int>> r{{kRcThumbSizeLabel, kRcThumbGrid}};
        if (shown) {
            r.push_back({kRcThumbWholePage, kRcThumbWholePage});
            r.push_back({kRcThumbSection1, kRcThumbSection1 + shown - 1});
        }
        return r;
    }
    case kTypeUserDefined: return {{kRcUserPluginLabel, kRcUserPlugin}};
    case kTypeGroup: return {{kRcGroupConfigLabel, kRcGroupEntries}};
    case kTypeNative: return {{kRcNativeDelete, kRcNativeDelete}};
    case kTypeXml: return {{kRcXmlFromConfig, kRcXmlText2}};
    default: return {};
    }
}

// Fills the lists and sets starting values for the pages of all types. loadPages later selects
// entries in these lists and covers just the record's own type, so the lists have to be filled
// first and the other pages keep the values set here.
void RenditionCfgDialog::initPages()
{
    // The item data is the value stored in the record, not the position in the list. The other
    // numbered combos work the same way, with selectData and selectedData converting between the
    // two.
    for (UINT v = 0; v < 4; ++v)
        control(kRcParents)->addItem(areaString(28565 + v), v);
    control(kRcParents)->setSelection(0);
    const std::string area = fieldText(cfg_->hdr.achName2);
    // PDF: the print configurations that are no groups of queues.
    for (const std::string& name : cfgarea::configurationNames(lib_, vyxDmObjTypePrintCfg, area)) {
        // A list of names does not tell which configurations are groups, so each is read to look
        // at its type. One that fails to read is left out, as a group is.
        auto print = std::make_unique<PrintCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(print.get()), lib_->session.hdr.libType,
                                  vyxDmObjTypePrintCfg, nullptr);
        putField(print->hdr.achName, name);
        if (SUCCEEDED(vyxcfgutil_cfgRead(reinterpret_cast<DmObj*>(print.get()), lib_, 0)) &&
            static_cast<LONG>(print->dwType & 0xFu) != kGroupMethod)
            control(kRcPdfPrintCfg)->addItem(name);
    }
    if (control(kRcPdfPrintCfg)->itemCount() > 0)
        control(kRcPdfPrintCfg)->setSelection(0);
    for (int id : {kRcPdfApplication, kRcPdfArguments, kRcPdfPrinter, kRcPdfGenerator, kRcPdfGeneratorArgs,
                   kRcPdfJobOptions})
        control(id)->setTextLimit(260);
    for (UINT t : kPdfPages)
        control(kRcPdfTabs)->addItem(areaString(t), t);
    control(kRcPdfTabs)->setSelection(0);
    // Each pair starts on its first choice. A new record therefore shows a system printer,
    // conversion and the distiller.
    setPdfRadio(kRcPdfBySystem, kRcPdfWithConfig, false);
    setPdfRadio(kRcPdfConvert, kRcPdfNoConversion, false);
    setPdfRadio(kRcPdfDistiller, kRcPdfCustom, false);
    control(kRcMarkType)->addItem(areaString(kMarkTypeText), 0);
    control(kRcMarkType)->setSelection(0);
    control(kRcMarkRange)->addItem(areaString(kMarkAllPages), 0);
    control(kRcMarkRange)->addItem(areaString(kMarkAllPages + 1), 1);
    control(kRcMarkRange)->setSelection(0);
    // The range is set before the value, so that the starting value is judged against the right
    // limits. An end page of 100 needs the higher limit to be in place.
    for (const MarkSpin& spin : kMarkSpins) {
        control(spin.id)->setRange(0, spin.high);
        control(spin.id)->setValue(spin.initial);
    }
    control(kRcMarkValue)->setTextLimit(static_cast<int>(kMarkValueChars));
    control(kRcMarkFont)->setTextLimit(64);
    // The swatch control needs its image list before showMarkColour selects picture 0 in it. That
    // call also sets markColour_, which addMark stores even if the user never opens the colour
    // dialog.
    control(kRcMarkColour)->setImageList(swatch_);
    showMarkColour(0);   // black
    // TIFF.
    for (UINT v = 0; v < 4; ++v)
        control(kRcTiffFormat)->addItem(areaString(28610 + v), v);
    control(kRcTiffFormat)->setSelection(0);
    control(kRcTiffSource)->addItem(areaString(28614), 0);
    control(kRcTiffSource)->addItem(areaString(28615), 1);
    control(kRcTiffSource)->setSelection(0);
    setItemText(kRcTiffWidth, std::to_string(kTiffSizeDefault));
    setItemText(kRcTiffHeight, std::to_string(kTiffSizeDefault));
    // Both plug-in combos start with an entry that stands for no plug-in, at index 0. chosenName
    // is called with noneFirst for them, so that this text is never stored as a plug-in's name.
    for (int id : {kRcTiffPlugin, kRcUserPlugin}) {
        control(id)->addItem(areaString(28674));
        for (const std::string& p : plugins_)
            control(id)->addItem(p);
        control(id)->setSelection(0);
    }
    for (UINT c = 28650; c <= 28651; ++c)
        control(kRcMarks)->addColumn(areaString(c), 120);
    // The item data is an index into propertyTexts_, which runs parallel to propertyNames_. The
    // user sees the text, while the record gets the name at the same index.
    for (std::size_t i = 0; i < propertyTexts_.size(); ++i)
        control(kRcRuleProperty)->addItem(propertyTexts_[i], static_cast<DWORD>(i));
    if (control(kRcRuleProperty)->itemCount() > 0)
        control(kRcRuleProperty)->setSelection(0);
    control(kRcRuleValue)->setTextLimit(127);
    control(kRcRuleCompare)->addItem(areaString(28616), 0);
    control(kRcRuleCompare)->addItem(areaString(28617), 1);
    control(kRcRuleCompare)->setSelection(0);
    setItemText(kRcRuleWidth, std::to_string(kTiffSizeDefault));
    setItemText(kRcRuleHeight, std::to_string(kTiffSizeDefault));
    for (UINT c = 28620; c <= 28624; ++c)
        control(kRcRules)->addColumn(areaString(c), 80);
    // Thumbnail.
    for (UINT v = 0; v < 4; ++v)
        control(kRcThumbSize)->addItem(areaString(28630 + v), v);
    // Size 3 is the starting choice, and savePages falls back to the same value.
    selectData(kRcThumbSize, 3);
    for (UINT v = 0; v < 3; ++v)
        control(kRcThumbDepth)->addItem(areaString(28636 + v), v);
    control(kRcThumbDepth)->setSelection(0);
    control(kRcThumbBackground)->addItem(areaString(28634), 0);
    control(kRcThumbBackground)->addItem(areaString(28635), 1);
    control(kRcThumbBackground)->setSelection(0);
    for (UINT v = 0; v < 4; ++v)
        control(kRcThumbGrid)->addItem(areaString(28640 + v), v);
    control(kRcThumbGrid)->setSelection(0);
    // Group.
    const std::string self = fieldText(cfg_->hdr.achName);
    // In edit mode a group can't be offered itself as a target. Longer loops, such as A to B and
    // back to A, pass this filter and are caught by groupReachesItself on saving.
    for (const std::string& name : cfgarea::configurationNames(lib_, vyxDmObjTypeRenditionCfg, area))
        if (!(mode_ == cfgarea::kModeEdit && plat::equalsIgnoringCase(name, self)))
            control(kRcGroupConfig)->addItem(name);
    if (control(kRcGroupConfig)->itemCount() > 0)
        control(kRcGroupConfig)->setSelection(0);
    for (std::size_t i = 0; i < propertyTexts_.size(); ++i)
        for (int id : {kRcGroupProperty})
            control(id)->addItem(propertyTexts_[i], static_cast<DWORD>(i));
    if (control(kRcGroupProperty)->itemCount() > 0)
        control(kRcGroupProperty)->setSelection(0);
    control(kRcGroupValue)->setTextLimit(64);
    control(kRcGroupCompare)->addItem(areaString(28560), 0);
    control(kRcGroupCompare)->addItem(areaString(28561), 1);
    control(kRcGroupCompare)->setSelection(0);
    for (UINT c = 28552; c <= 28556; ++c)
        control(kRcGroupEntries)->addColumn(areaString(c), 90);
    // XML publish.
    setItemText(kRcXmlFromConfig, areaString(kXmlSourceBase));
    setItemText(kRcXmlFromProperty, areaString(kXmlSourceBase + 1));
    setItemText(kRcXmlSecondDocument, areaString(kXmlSecondBase));
    setItemText(kRcXmlSecondFromProperty, areaString(kXmlSecondBase + 1));
    setItemText(kRcXmlSecondDtd, areaString(kXmlSecondBase + 2));
    // One radio button of each XML set is checked from the start, because enableXml and savePages
    // read the state of these buttons to find the choice.
    setChecked(kRcXmlFromConfig, 1);
    setChecked(kRcXmlSecondDocument, 1);
    for (const std::string& name : cfgarea::configurationNames(lib_, kXmlExportKind, area))
        control(kRcXmlName)->addItem(name);
    for (const std::string& name : cfgarea::configurationNames(lib_, kDtdComponentKind, area))
        control(kRcXmlSecondName)->addItem(name);
    fillProperties(kRcXmlProperty);
    fillProperties(kRcXmlSecondProperty);
    // The second source starts switched on. For a stored XML record loadPages replaces this with
    // bit 4 of its options.
    setChecked(kRcXmlSecond, 1);
    // Called whatever the record's type is, so the entry list and its Add button are in a proper
    // state if the user switches to the group type.
    fillGroup();
}

// Narrows down what the id runs of typeControls made visible, for the types whose pages depend on
// their own settings. Thumbnails need nothing here, since typeControls already looks at the grid.
void RenditionCfgDialog::typeShown(LONG type)
{
    if (type == kTypePdf)
        showPdfPage();
    if (type == kTypeTiff)
        showTiffPage();
    if (type == kTypeXml)
        enableXml();
}

void RenditionCfgDialog::showTiffPage()
{
    // The size rules with the default size, or the plug-in that gives the size.
    const bool plugin = selectedData(kRcTiffSource, 0) == 1;
    // A control is shown when being a plug-in control agrees with the plug-in being chosen. With
    // source 1 the two plug-in controls appear and the sizes and rules vanish; with source 0 it is
    // the reverse.
    for (int id = kRcTiffWidthLabel; id <= kRcRules; ++id)
        showControl(id, (id == kRcTiffPluginLabel || id == kRcTiffPlugin) == plugin);
}

// Writes both buttons of a pair, so that one is on and the other off whatever state they had
// before.
void RenditionCfgDialog::setPdfRadio(int first, int second, bool secondChosen)
{
    setChecked(first, secondChosen ? 0 : 1);
    setChecked(second, secondChosen ? 1 : 0);
}

// Hides the controls of all three sub-pages and then shows those of the chosen one. Hiding first
// means nothing remains visible from the sub-page or the choices before.
void RenditionCfgDialog::showPdfPage()
{
    const UINT page = selectedData(kRcPdfTabs, kPdfPages[0]);
    for (int id = kRcPdfPrint; id <= kRcMarkRemove; ++id)
        showControl(id, false);
    auto show = [this](int first, int last) {
        for (int id = first; id <= last; ++id)
            showControl(id, true);
    };
    if (page == kPdfPages[0]) {
        show(kRcPdfPrint, kRcPdfWithConfig);
        // A print configuration replaces the direct settings, so either its combo is shown or the
        // printer, program and conversion controls, not both. This is why clicking one of these
        // radio buttons needs showPdfPage and not just enablePdf.
        if (isChecked(kRcPdfWithConfig) == 1)
            show(kRcPdfPrintCfgLabel, kRcPdfPrintCfg);
        else
            show(kRcPdfPrinterLabel, kRcPdfNoConversion);
    } else if (page == kPdfPages[1]) {
        show(kRcPdfGenerate, kRcPdfGeneratorArgs);
    } else {
        // The run shown here includes the start and end pages; they are hidden again right after
        // if the mark covers all pages.
        show(kRcMarks, kRcMarkEnd);
        // The page range only for a range of pages; the place, angle,
        // opacity and colour only for a text watermark.
        const bool range = selectedData(kRcMarkRange, 0) == 1;
        for (int id = kRcMarkStartLabel; id <= kRcMarkEnd; ++id)
            showControl(id, range);
        // Has to come before the loop below, which hides the part of this run that applies to text
        // watermarks alone.
        show(kRcMarkXLabel, kRcMarkRemove);
        const bool text = selectedData(kRcMarkType, 0) == 0;
        for (int id = kRcMarkXLabel; id <= kRcMarkColour; ++id)
            showControl(id, text);
    }
    enablePdf();
}

// Works out which PDF controls accept input. View mode disables everything handled here, and a
// dependent control needs its parent option switched on as well.
void RenditionCfgDialog::enablePdf()
{
    const bool edit = !viewMode();
    const bool print = isChecked(kRcPdfPrint) == 1;
    // The run begins after the kRcPdfPrint check box itself, so clearing that box doesn't lock the
    // user out of setting it again.
    for (int id = kRcPdfBySystem; id <= kRcPdfPrintCfg; ++id)
        enableControl(id, print && edit);
    const bool generate = isChecked(kRcPdfGenerate) == 1;
    const bool custom = isChecked(kRcPdfCustom) == 1;
    for (int id : {kRcPdfDistiller, kRcPdfCustom})
        enableControl(id, generate && edit);
    // Job options belong to the distiller, the program and its arguments to the custom choice.
    // With generation on and custom chosen, the job options go grey and the program fields open.
    for (int id : {kRcPdfJobOptionsLabel, kRcPdfJobOptions})
        enableControl(id, generate && !custom && edit);
    for (int id : {kRcPdfGeneratorLabel, kRcPdfGenerator, kRcPdfGeneratorArgsLabel, kRcPdfGeneratorArgs})
        enableControl(id, generate && custom && edit);
    for (int id = kRcMarks; id <= kRcMarkRemove; ++id)
        enableControl(id, edit);
    // Must follow the loop above, which enables the Add button with the rest of the watermark
    // controls. Here it is switched off again when the table is full.
    enableControl(kRcMarkAdd, control(kRcMarks)->itemCount() < kMaxWatermarks && edit);
}

// Thumbnail and group renditions are always made new: the box is checked and locked. savePages
// applies the same rule to the stored flag, so the two lists of forced types must agree. Going
// back to another type unlocks the box but leaves it checked.
void RenditionCfgDialog::typeChanged(LONG type)
{
    const bool forced = type == kTypeThumbnail || type == kTypeGroup;
    if (forced)
        setChecked(kRcAlwaysNew, 1);
    enableControl(kRcAlwaysNew, !forced && !viewMode());
}

// Sets the section boxes afresh for the chosen grid. Grid 1 shows and checks the first four and
// hides and clears the other twelve. Any earlier choice of sections is lost, so stored sections
// have to be loaded after this call.
void RenditionCfgDialog::gridChanged()
{
    const int shown = thumbnailSections(static_cast<DWORD>(selectedData(kRcThumbGrid, 0)));
    for (int i = 0; i < 16; ++i) {
        showControl(kRcThumbSection1 + i, i < shown);
        setChecked(kRcThumbSection1 + i, i < shown ? 1 : 0);
    }
    showControl(kRcThumbWholePage, shown > 0);
    setChecked(kRcThumbWholePage, shown > 0 ? 1 : 0);
}

// An empty name or one missing from the list leaves the selection as it was, for instance on the
// first entry that initPages chose.
void RenditionCfgDialog::selectName(int combo, const std::string& name)
{
    if (name.empty())
        return;
    const int at = control(combo)->findItemText(name);
    if (at >= 0)
        control(combo)->setSelection(at);
}

// Gives an empty string when nothing is selected, or when noneFirst is set and the entry for no
// choice is selected. Callers can treat both cases alike.
std::string RenditionCfgDialog::chosenName(int combo, bool noneFirst) const
{
    const plat::Control* c = control(combo);
    const int at = c->selection();
    if (at < 0 || (noneFirst && at == 0))
        return {};
    return c->itemText(at);
}

// Copies the shared flags and then just the part of the record that belongs to the chosen type
// into the controls.
void RenditionCfgDialog::loadPages()
{
    RenditionCfg& r = *cfg_;
    setChecked(kRcAlwaysNew, (r.dwFlags1 & kAlwaysNew) ? 1 : 0);
    selectData(kRcParents, bits(r.dwFlags1, kParentsMask, kParentsShift));
    // Comes after the stored flag has been shown, because for the forced types it overrides that
    // flag.
    typeChanged(chosenType());
    switch (chosenType()) {
    case kTypePdf: {
        const RendType0& p = r.rendition.type0;
        setChecked(kRcPdfPrint, p.dwOptions & kPdfPrint ? 1 : 0);
        setChecked(kRcPdfGenerate, p.dwOptions & kPdfGenerate ? 1 : 0);
        setChecked(kRcPdfShellPrint, p.dwOptions & kPdfShellPrint ? 1 : 0);
        setPdfRadio(kRcPdfBySystem, kRcPdfWithConfig, p.dwOptions & kPdfWithConfig);
        setPdfRadio(kRcPdfDistiller, kRcPdfCustom, p.dwOptions & kPdfCustom);
        setPdfRadio(kRcPdfConvert, kRcPdfNoConversion, p.dwOptions & kPdfNoConversion);
        setItemText(kRcPdfApplication, fieldText(p.achPath1));
        setItemText(kRcPdfArguments, fieldText(p.achPath2));
        setItemText(kRcPdfPrinter, fieldText(p.achPath3));
        selectName(kRcPdfPrintCfg, fieldText(p.achName));
        setItemText(kRcPdfGenerator, fieldText(p.achPath4));
        setItemText(kRcPdfGeneratorArgs, fieldText(p.achPath5));
        setItemText(kRcPdfJobOptions, fieldText(p.achPath6));
        // The list is filled before enablePdf, which counts its rows to decide on the Add button.
        fillMarks();
        enablePdf();
        break;
    }
    case kTypeTiff: {
        const RendType1& t = r.rendition.type1;
        // The low four bits are the format and the next three the source of the size. Options 0x12
        // mean format 2 with the size from a plug-in.
        selectData(kRcTiffFormat, t.dwOptions & 0xFu);
        selectData(kRcTiffSource, (t.dwOptions >> 4) & 0x7u);
        setItemText(kRcTiffWidth, std::to_string(std::clamp(t.lValue1, kTiffSizeLow, kTiffSizeHigh)));
        setItemText(kRcTiffHeight, std::to_string(std::clamp(t.lValue2, kTiffSizeLow, kTiffSizeHigh)));
        selectName(kRcTiffPlugin, fieldText(t.achText, 65));
        fillRules();
        break;
    }
    case kTypeThumbnail: {
        // Four fields of three bits each: size, colours, background and grid. Options 0x40B hold
        // size 3, colours 1, background 0 and grid 2.
        const DWORD o = r.rendition.type2.dwOptions;
        selectData(kRcThumbSize, o & 0x7u);
        selectData(kRcThumbDepth, (o >> 3) & 0x7u);
        selectData(kRcThumbBackground, (o >> 6) & 0x7u);
        selectData(kRcThumbGrid, (o >> 9) & 0x7u);
        // Has to run between selecting the grid and reading the section bits. It checks all shown
        // boxes, and the stored bits below then correct them.
        gridChanged();
        // Bit 0 is the whole page and bits 1 to 16 are the sections, so section 1 is bit 1. A
        // value of 0x7 means the whole page and sections 1 and 2.
        const DWORD sections = r.rendition.type2.dwFlags;
        setChecked(kRcThumbWholePage, sections & 1u);
        for (int i = 0; i < 16; ++i)
            setChecked(kRcThumbSection1 + i, (sections >> (i + 1)) & 1u);
        break;
    }
    case kTypeUserDefined: selectName(kRcUserPlugin, fieldText(r.rendition.achText, 65)); break;
    case kTypeGroup: fillGroup(); break;
    case kTypeNative: setChecked(kRcNativeDelete, r.rendition.dwType6Flags & 1u); break;
    case kTypeXml: {
        const RendType7& x = r.rendition.type7;
        // Decides how achName1 is read: as a property name for source 1, as an export
        // configuration's name for any other value.
        const DWORD source = x.dwOptions & 0x3u;
        setChecked(kRcXmlFromConfig, source == 1 ? 0 : 1);
        setChecked(kRcXmlFromProperty, source == 1 ? 1 : 0);
        if (source == 1)
            selectProperty(kRcXmlProperty, fieldText(x.achName1));
        else
            selectName(kRcXmlName, fieldText(x.achName1));
        setChecked(kRcXmlSecond, (x.dwOptions >> 4) & 1u);
        const DWORD kind = (x.dwOptions >> 2) & 0x3u;
        const int kinds[] = {kRcXmlSecondDocument, kRcXmlSecondFromProperty, kRcXmlSecondDtd};
        // The kind has two bits but three meanings. A stored 3 is shown as 0, the document choice,
        // so one radio button is always on.
        for (DWORD k = 0; k < 3; ++k)
            setChecked(kinds[k], k == (kind < 3 ? kind : 0) ? 1 : 0);
        if (kind == 1)
            selectProperty(kRcXmlSecondProperty, fieldText(x.achName2));
        else if (kind == 2)
            selectName(kRcXmlSecondName, fieldText(x.achName2));
        setItemText(kRcXmlText1, fieldText(x.achName3));
        setItemText(kRcXmlText2, fieldText(x.achName4));
        showDocumentTitle();
        enableXml();
        break;
    }
    default: break;
    }
}

// Writes the shared flags and the chosen type's page back to the record. False means that the page
// can't be stored as it stands. Watermarks, TIFF rules, group entries and the XML document are not
// collected here, because their buttons change the record at once.
bool RenditionCfgDialog::savePages(LONG type)
{
    RenditionCfg& r = *cfg_;
    const bool forced = type == kTypeThumbnail || type == kTypeGroup;
    setBit(r.dwFlags1, kAlwaysNew, forced || isChecked(kRcAlwaysNew) == 1);
    setBits(r.dwFlags1, kParentsMask, kParentsShift, selectedData(kRcParents, 0));
    switch (type) {
    case kTypePdf: {
        RendType0& p = r.rendition.type0;
        const std::pair<DWORD, int> bitsOf[] = {{kPdfPrint, kRcPdfPrint},           {kPdfGenerate, kRcPdfGenerate},
                                                {kPdfShellPrint, kRcPdfShellPrint}, {kPdfWithConfig, kRcPdfWithConfig},
                                                {kPdfCustom, kRcPdfCustom},         {kPdfNoConversion, kRcPdfNoConversion}};
        // Sets or clears these six bits one by one and leaves the rest of the options word alone.
        for (auto [bit, id] : bitsOf)
            setBit(p.dwOptions, bit, isChecked(id) == 1);
        putField(p.achPath1, itemText(kRcPdfApplication));
        putField(p.achPath2, itemText(kRcPdfArguments));
        putField(p.achPath3, itemText(kRcPdfPrinter));
        // Without a selection, the name already in the record stays. That can happen when the list
        // of print configurations is empty.
        if (!chosenName(kRcPdfPrintCfg, false).empty())
            putField(p.achName, chosenName(kRcPdfPrintCfg, false));
        putField(p.achPath4, itemText(kRcPdfGenerator));
        putField(p.achPath5, itemText(kRcPdfGeneratorArgs));
        putField(p.achPath6, itemText(kRcPdfJobOptions));
        return true;
    }
    case kTypeTiff: {
        RendType1& t = r.rendition.type1;
        const DWORD source = selectedData(kRcTiffSource, 0);
        // Clears the seven bits of format and source before setting them; higher bits are kept.
        // Format 2 with source 1 gives 0x12.
        t.dwOptions = (t.dwOptions & ~0x7Fu) | (selectedData(kRcTiffFormat, 0) & 0xFu) | ((source & 0x7u) << 4);
        // Just the fields of the chosen source are written. The plug-in name, or else the width
        // and height, keeps its earlier value and is there again if the user switches back.
        if (source == 1) {
            putField(t.achText, chosenName(kRcTiffPlugin, true));
        } else {
            t.lValue1 = std::clamp<LONG>(std::atoi(itemText(kRcTiffWidth).c_str()), kTiffSizeLow, kTiffSizeHigh);
            t.lValue2 = std::clamp<LONG>(std::atoi(itemText(kRcTiffHeight).c_str()), kTiffSizeLow, kTiffSizeHigh);
        }
        return true;
    }
    case kTypeThumbnail: {
        DWORD& o = r.rendition.type2.dwOptions;
        const DWORD grid = selectedData(kRcThumbGrid, 0);
        // The mask 0xFFF covers the four fields of three bits that loadPages reads, and bits above
        // them are kept.
        o = (o & ~0xFFFu) | (selectedData(kRcThumbSize, 3) & 0x7u) | ((selectedData(kRcThumbDepth, 0) & 0x7u) << 3) |
            ((selectedData(kRcThumbBackground, 0) & 0x7u) << 6) | ((grid & 0x7u) << 9);
        DWORD& sections = r.rendition.type2.dwFlags;
        setBit(sections, 1u, isChecked(kRcThumbWholePage) == 1);
        // Only the chosen grid's sections: the others keep their bits.
        for (int i = 0; i < thumbnailSections(grid); ++i)
            setBit(sections, 1u << (i + 1), isChecked(kRcThumbSection1 + i) == 1);
        return true;
    }
    case kTypeUserDefined: {
        const std::string plugin = chosenName(kRcUserPlugin, true);
        // A user-defined rendition has no meaning without its plug-in, so the entry for no plug-in
        // stops the save.
        if (plugin.empty())
            return false;
        putField(r.rendition.achText, plugin);
        return true;
    }
    case kTypeGroup:
        // The record already holds the edited entries, so this checks the group as it would be
        // saved. It reads other configurations from the library and so runs once on saving, not on
        // each added entry.
        if (groupReachesItself(r, lib_)) {
            refuse(kMsgGroupLoops);
            return false;
        }
        return true;
    case kTypeNative: setBit(r.rendition.dwType6Flags, 1u, isChecked(kRcNativeDelete) == 1); return true;
    case kTypeXml: {
        RendType7& x = r.rendition.type7;
        const DWORD source = isChecked(kRcXmlFromProperty) == 1 ? 1 : 0;
        const bool second = isChecked(kRcXmlSecond) == 1;
        // Clears the source bits and the second-source bit, but not the kind in bits 2 and 3.
        // Switching the second source off thus leaves its kind, name and texts in the record. A
        // property source with a DTD component as second source ends as 0x19: 0x1, 0x10 and kind 2
        // shifted to 0x8.
        x.dwOptions = (x.dwOptions & ~0x13u) | source | (second ? 0x10u : 0);
        putField(x.achName1, source == 1 ? chosenProperty(kRcXmlProperty) : chosenName(kRcXmlName, false));
        if (second) {
            const DWORD kind = isChecked(kRcXmlSecondFromProperty) == 1 ? 1 : isChecked(kRcXmlSecondDtd) == 1 ? 2 : 0;
            setBits(x.dwOptions, 0xCu, 2, kind);
            // achName2 means something different for each kind. For a document it is emptied,
            // because the document is held by its id, which selectDocument has already stored.
            putField(x.achName2, kind == 1   ? chosenProperty(kRcXmlSecondProperty)
                                 : kind == 2 ? chosenName(kRcXmlSecondName, false)
                                             : std::string());
            putField(x.achName3, itemText(kRcXmlText1));
            putField(x.achName4, itemText(kRcXmlText2));
        }
        return true;
    }
    default: return false;   // a type this editor does not offer is not stored by it
    }
}

// Rebuilds the list from the record, so that row numbers match entry indexes after any change. The
// Add button goes off once the table is full.
void RenditionCfgDialog::fillGroup()
{
    plat::Control* list = control(kRcGroupEntries);
    list->clearItems();
    cfgarea::showGroupRows(list, groupEntries(*cfg_), 28560, 28561, 28557);
    enableControl(kRcGroupAdd, list->itemCount() < kMaxGroupEntries && !viewMode());
}

// Takes the entry from the input controls and puts it straight into the record. If it is refused,
// the list is not redrawn and the inputs stay for correction.
void RenditionCfgDialog::addEntry()
{
    GroupEntry e;
    e.target = chosenName(kRcGroupConfig, false);
    const plat::Control* property = control(kRcGroupProperty);
    // The item data is the index of the property, so its internal name is stored and not the text
    // shown in the combo.
    if (property->selection() >= 0)
        e.property = propertyNames_[property->itemData(property->selection())];
    e.value = itemText(kRcGroupValue).substr(0, 64);
    e.compare = static_cast<LONG>(selectedData(kRcGroupCompare, 0));
    e.isDefault = isChecked(kRcGroupDefault) == 1;
    if (addGroupEntry(*cfg_, e))
        fillGroup();
}

void RenditionCfgDialog::removeEntry()
{
    const std::vector<int> rows = control(kRcGroupEntries)->selectedItems();
    // Needs exactly one selected row. Without one there is no index to remove.
    if (rows.size() != 1)
        return;
    removeGroupEntry(*cfg_, rows.front());
    fillGroup();
}

// Redraws the marks from the record; row n is mark n, which markChosen and removeMarks depend on.
void RenditionCfgDialog::fillMarks()
{
    plat::Control* list = control(kRcMarks);
    list->clearItems();
    for (const Watermark& m : watermarks(*cfg_)) {
        const int row = list->addItem(m.value);
        // Type 0 has a text number of its own, while types from 1 up are counted from
        // kMarkShownTypes: type 1 takes 28654, type 2 takes 28655.
        list->setItemText(row, 1, areaString(m.type == 0 ? kMarkTypeText : kMarkShownTypes + static_cast<UINT>(m.type) - 1));
    }
    enableControl(kRcMarkAdd, list->itemCount() < kMaxWatermarks && !viewMode());
}

void RenditionCfgDialog::fillRules()
{
    plat::Control* list = control(kRcRules);
    list->clearItems();
    for (const TiffRule& r : tiffRules(*cfg_)) {
        const auto at = std::find(propertyNames_.begin(), propertyNames_.end(), r.property);
        // A rule whose property is not among the known ones is still listed, under its stored
        // name, so that it can be seen and removed.
        const int row = list->addItem(at != propertyNames_.end()
                                          ? propertyTexts_[static_cast<std::size_t>(at - propertyNames_.begin())]
                                          : r.property);
        list->setItemText(row, 1, r.value);
        list->setItemText(row, 2, areaString(r.compare == 1 ? 28617 : 28616));
        list->setItemText(row, 3, std::to_string(r.width));
        list->setItemText(row, 4, std::to_string(r.height));
    }
    enableControl(kRcRuleAdd, list->itemCount() < kMaxTiffRules && !viewMode());
}

// Stores the inputs as a mark in the record. With rows selected, the first of them is overwritten;
// with none selected, a new mark is added. The same button therefore serves for adding and
// changing.
void RenditionCfgDialog::addMark()
{
    const std::vector<int> rows = control(kRcMarks)->selectedItems();
    Watermark m;
    m.value = itemText(kRcMarkValue).substr(0, kMarkValueChars);
    // Nothing is stored without a text, a type and a page choice.
    if (m.value.empty() || control(kRcMarkType)->selection() < 0 || control(kRcMarkRange)->selection() < 0)
        return;
    m.type = static_cast<LONG>(selectedData(kRcMarkType, 0));
    m.pageRange = selectedData(kRcMarkRange, 0) == 1;
    m.font = itemText(kRcMarkFont).substr(0, 64);
    m.fontSize = std::atoi(itemText(kRcMarkSize).c_str());
    m.startPage = control(kRcMarkStart)->value();
    m.endPage = control(kRcMarkEnd)->value();
    m.x = control(kRcMarkX)->value();
    m.y = control(kRcMarkY)->value();
    m.angle = control(kRcMarkAngle)->value();
    m.opacity = control(kRcMarkOpacity)->value();
    m.colour = markColour_;
    if (addWatermark(*cfg_, m, rows.empty() ? -1 : rows.front()))
        fillMarks();
}

// Loads the first selected mark into the inputs, ready to be changed with the Add button. The
// index is tested against the record in case the row has no mark behind it.
void RenditionCfgDialog::markChosen()
{
    const std::vector<int> rows = control(kRcMarks)->selectedItems();
    const std::vector<Watermark> marks = watermarks(*cfg_);
    if (rows.empty() || rows.front() >= static_cast<int>(marks.size()))
        return;
    const Watermark& m = marks[static_cast<std::size_t>(rows.front())];
    setItemText(kRcMarkValue, m.value);
    selectData(kRcMarkType, static_cast<DWORD>(m.type));
    selectData(kRcMarkRange, m.pageRange ? 1 : 0);
    setItemText(kRcMarkFont, m.font);
    setItemText(kRcMarkSize, std::to_string(m.fontSize));
    // Same order as kMarkSpins, which supplies the control for each value.
    const LONG values[] = {m.startPage, m.endPage, m.x, m.y, m.angle, m.opacity};
    for (std::size_t i = 0; i < std::size(kMarkSpins); ++i)   // the spins keep them in range
        control(kMarkSpins[i].id)->setValue(values[i]);
    showMarkColour(m.colour);
    // The type and page choice may have changed above, so the sub-page is laid out again to show
    // or hide the range and placement controls.
    showPdfPage();
}

// Makes this the current colour and redraws the swatch. A mark takes its colour from markColour_,
// not from the control, so changes of colour should go through here.
void RenditionCfgDialog::showMarkColour(DWORD colour)
{
    markColour_ = colour & 0xFFFFFFu;
    // COLORREF 0x00BBGGRR to a picture's 0xAARRGGBB.
    const std::uint32_t argb = 0xFF000000u | (markColour_ & 0xFFu) << 16 | (markColour_ & 0xFF00u) |
                               (markColour_ >> 16 & 0xFFu);
    plat::Image picture{kSwatchWidth, kSwatchHeight,
                        std::vector<std::uint32_t>(static_cast<std::size_t>(kSwatchWidth * kSwatchHeight), argb)};
    // The list keeps a single picture at index 0: added on the first call, replaced on later ones.
    if (plat::imageListCount(swatch_) == 0)
        plat::imageListAdd(swatch_, picture);
    else
        plat::imageListReplace(swatch_, 0, picture);
    control(kRcMarkColour)->setImage(-1);   // drawn again with the new picture
    control(kRcMarkColour)->setImage(0);
    // Room for the hash sign, six hex digits and the terminator. The low byte is red in a
    // COLORREF, so 0x0000FF is written as #FF0000.
    char tip[8];
    std::snprintf(tip, sizeof tip, "#%02X%02X%02X", markColour_ & 0xFFu, markColour_ >> 8 & 0xFFu,
                  markColour_ >> 16 & 0xFFu);
    control(kRcMarkColour)->setToolTip(tip);
}

void RenditionCfgDialog::chooseMarkColour()
{
    DWORD colour = markColour_;
    // Any result but S_OK, such as a cancelled dialog, leaves the colour unchanged.
    if (vyxcfgutil_selectColor(&colour) == S_OK)
        showMarkColour(colour);
}

void RenditionCfgDialog::chooseMarkFont()
{
    plat::FontChoice font;
    font.face = itemText(kRcMarkFont);
    const int points = std::atoi(itemText(kRcMarkSize).c_str());
    // The font dialog counts in tenths of a point, so 12 is passed as 120. An empty or zero size
    // is not passed on, and the dialog keeps its own starting size.
    if (points > 0)
        font.pointSizeTenths = points * 10;
    if (!plat::chooseFont(handle(), font, true))
        return;
    setItemText(kRcMarkFont, font.face.substr(0, 64));
    // The division drops fractions: a chosen 10.5 points comes back as 105 tenths and is shown as
    // 10.
    setItemText(kRcMarkSize, std::to_string(font.pointSizeTenths / 10));
}

void RenditionCfgDialog::insertMarkProperty()
{
    char text[256] = {};   // the picker appends the property's reference
    putField(text, itemText(kRcMarkValue));
    if (FAILED(vyxcfgutil_libpropertySelectUpdateSpec(text, lib_, handle(), 0)))
        return;
    // A reference cut at the value's width would name no property: the
    // value stays as it was.
    const std::string value = fieldText(text);
    // The picker works in a buffer wider than the field, so the full length can be seen here. A
    // result of 64 characters is taken; one of 65 is refused with a beep.
    if (value.size() > kMarkValueChars) {
        plat::messageBeep();
        return;
    }
    setItemText(kRcMarkValue, value);
}

void RenditionCfgDialog::choosePrinter()
{
    plat::PrintTarget target;
    target.printer = itemText(kRcPdfPrinter);
    // Accepts a named printer only. If the dialog was cancelled or a PDF file was chosen as the
    // target, the field stays as it is.
    if (plat::choosePrintTarget(handle(), &target) && target.pdfFile.empty() && !target.printer.empty())
        setItemText(kRcPdfPrinter, target.printer);
}

// Loads the first selected rule into the inputs. Adding it again with the same property and value
// replaces it, so this is also how a rule's size or comparison is changed.
void RenditionCfgDialog::ruleChosen()
{
    const std::vector<int> rows = control(kRcRules)->selectedItems();
    const std::vector<TiffRule> rules = tiffRules(*cfg_);
    if (rows.empty() || rows.front() >= static_cast<int>(rules.size()))
        return;
    const TiffRule& r = rules[static_cast<std::size_t>(rows.front())];
    const auto at = std::find(propertyNames_.begin(), propertyNames_.end(), r.property);
    // A property that is not among the known ones can't be selected, and the combo then keeps its
    // earlier choice.
    if (at != propertyNames_.end())
        selectData(kRcRuleProperty, static_cast<DWORD>(at - propertyNames_.begin()));
    setItemText(kRcRuleValue, r.value);
    selectData(kRcRuleCompare, static_cast<DWORD>(r.compare));
    setItemText(kRcRuleWidth, std::to_string(r.width));
    setItemText(kRcRuleHeight, std::to_string(r.height));
}

// Loads an entry into the inputs when exactly one row is selected, the same condition that
// removeEntry uses.
void RenditionCfgDialog::entryChosen()
{
    const std::vector<int> rows = control(kRcGroupEntries)->selectedItems();
    const std::vector<GroupEntry> entries = groupEntries(*cfg_);
    if (rows.size() != 1 || rows.front() >= static_cast<int>(entries.size()))
        return;
    const GroupEntry& e = entries[static_cast<std::size_t>(rows.front())];
    selectName(kRcGroupConfig, e.target);
    const auto at = std::find(propertyNames_.begin(), propertyNames_.end(), e.property);
    if (at != propertyNames_.end())
        selectData(kRcGroupProperty, static_cast<DWORD>(at - propertyNames_.begin()));
    setItemText(kRcGroupValue, e.value);
    selectData(kRcGroupCompare, static_cast<DWORD>(e.compare));
    setChecked(kRcGroupDefault, e.isDefault ? 1 : 0);
}

void RenditionCfgDialog::removeMarks()
{
    std::vector<int> rows = control(kRcMarks)->selectedItems();
    // Sorting through reverse iterators puts the highest row first. With rows 1 and 3 selected, 3
    // is removed before 1; the other way round, removing 1 would move the mark at 3 down to 2.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        removeWatermark(*cfg_, row);
    fillMarks();
}

// Builds a rule from the inputs and stores it in the record at once. Widths and heights that are
// not numbers become 0 here, and addTiffRule raises them to its lower limit.
void RenditionCfgDialog::addRule()
{
    TiffRule r;
    const plat::Control* property = control(kRcRuleProperty);
    if (property->selection() < 0)
        return;
    r.property = propertyNames_[property->itemData(property->selection())];
    r.value = itemText(kRcRuleValue);
    r.compare = static_cast<LONG>(selectedData(kRcRuleCompare, 0));
    r.width = std::atoi(itemText(kRcRuleWidth).c_str());
    r.height = std::atoi(itemText(kRcRuleHeight).c_str());
    if (addTiffRule(*cfg_, r))
        fillRules();
}

void RenditionCfgDialog::removeRules()
{
    std::vector<int> rows = control(kRcRules)->selectedItems();
    // Highest row first, for the same reason as in removeMarks: lower indexes stay valid while
    // later rows go.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        removeTiffRule(*cfg_, row);
    fillRules();
}

// Handles the commands of the type pages and passes the rest to the base dialog.
void RenditionCfgDialog::onCommand(UINT id)
{
    switch (id) {
    case kRcMarkAdd: addMark(); return;
    case kRcMarkChooseFont: chooseMarkFont(); return;
    case kRcMarkInsert: insertMarkProperty(); return;
    case kRcPdfPrintSetup: choosePrinter(); return;
    // These choices change what is enabled but not what is visible, so enablePdf is enough. The
    // two below swap whole sets of controls and need showPdfPage, which calls enablePdf itself.
    case kRcPdfPrint:
    case kRcPdfGenerate:
    case kRcPdfDistiller:
    case kRcPdfCustom: enablePdf(); return;
    case kRcPdfBySystem:
    case kRcPdfWithConfig: showPdfPage(); return;
    case kRcMarkRemove: removeMarks(); return;
    case kRcRuleAdd: addRule(); return;
    case kRcRuleRemove: removeRules(); return;
    case kRcGroupAdd: addEntry(); return;
    case kRcGroupRemove: removeEntry(); return;
    case kRcXmlSecond:
    case kRcXmlFromConfig:
    case kRcXmlFromProperty:
    case kRcXmlSecondDocument:
    case kRcXmlSecondFromProperty:
    case kRcXmlSecondDtd: enableXml(); return;
    case kRcXmlSelect: selectDocument(); return;
    case kRcXmlProperties:
        // One result is reported to the user; any other outcome passes without a message.
        if (cfgarea::showDocumentProperties(cfg_->rendition.type7.docId, handle()) == E_NOINTERFACE)
            refuse(kMsgSelectionFailed);
        return;
    default: QueueCfgDialog::onCommand(id);
    }
}

void RenditionCfgDialog::onEvent(const plat::ControlEvent& e)
{
    // The grid needs its boxes reset as well as shown, so it is handled first and goes no further.
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kRcThumbGrid) {
        gridChanged();
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        switch (e.controlId) {
        case kRcPdfTabs:
        case kRcMarkRange:
        case kRcMarkType: showPdfPage(); return;
        case kRcMarks: markChosen(); return;
        case kRcRules: ruleChosen(); return;
        case kRcGroupEntries: entryChosen(); return;
        // Other controls leave the switch and reach the tests below, where the TIFF source is
        // picked out, and finally the base dialog.
        default: break;
        }
    }
    // The swatch is a static control with mouse input, so a click arrives as an event and not as a
    // command. View mode is tested here because no button state guards it.
    if (e.kind == plat::ControlEvent::kMouseUp && e.controlId == kRcMarkColour && !viewMode()) {
        chooseMarkColour();
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kRcTiffSource) {
        showTiffPage();
        return;
    }
    QueueCfgDialog::onEvent(e);
}

// Fills a combo with property texts whose item data is the index into propertyNames_.
// selectProperty and chosenProperty depend on that data.
void RenditionCfgDialog::fillProperties(int combo)
{
    plat::Control* c = control(combo);
    for (std::size_t i = 0; i < propertyTexts_.size(); ++i)
        c->addItem(propertyTexts_[i], static_cast<DWORD>(i));
    if (c->itemCount() > 0)
        c->setSelection(0);
}

// Finds the property by its internal name, ignoring case, and then the row by item data, so the
// order in which the combo shows its rows doesn't matter. An unknown name changes nothing.
void RenditionCfgDialog::selectProperty(int combo, const std::string& name)
{
    for (std::size_t i = 0; i < propertyNames_.size(); ++i)
        if (plat::equalsIgnoringCase(propertyNames_[i], name))
            control(combo)->setSelection(control(combo)->findItemData(static_cast<DWORD>(i)));
}

std::string RenditionCfgDialog::chosenProperty(int combo) const
{
    const plat::Control* c = control(combo);
    if (c->selection() < 0)
        return {};
    const DWORD at = c->itemData(c->selection());
    // The range test keeps item data that matches no property from indexing past the end; the
    // result is then an empty name.
    return at < propertyNames_.size() ? propertyNames_[at] : std::string();
}

void RenditionCfgDialog::enableXml()
{
    // Each choice enables its own control; the second source's group goes
    // with its check box.
    const bool edit = !viewMode();
    const bool byProperty = isChecked(kRcXmlFromProperty) == 1;
    for (int id : {kRcXmlNameLabel, kRcXmlName})
        enableControl(id, !byProperty && edit);
    for (int id : {kRcXmlPropertyLabel, kRcXmlProperty})
        enableControl(id, byProperty && edit);
    // View mode is folded in here, so everything of the second source that follows from this value
    // is disabled there too.
    const bool second = isChecked(kRcXmlSecond) == 1 && edit;
    struct Choice { int radio; std::initializer_list<int> controls; };
    const Choice choices[] = {
        {kRcXmlSecondDocument, {kRcXmlDocumentLabel, kRcXmlDocument, kRcXmlSelect, kRcXmlProperties}},
        {kRcXmlSecondFromProperty, {kRcXmlSecondPropertyLabel, kRcXmlSecondProperty}},
        {kRcXmlSecondDtd, {kRcXmlSecondNameLabel, kRcXmlSecondName}},
    };
    for (const Choice& c : choices) {
        // The radio buttons need just the second source to be on, while their controls also need
        // their own button checked. If the radios depended on being checked, the user could not
        // move to another choice.
        enableControl(c.radio, second);
        for (int id : c.controls)
            enableControl(id, second && isChecked(c.radio) == 1);
    }
    for (int id : {kRcXmlText1Label, kRcXmlText1, kRcXmlText2Label, kRcXmlText2})
        enableControl(id, second);
}

void RenditionCfgDialog::showDocumentTitle()
{
    // The library keeps an id without a document as an empty one of its own
    // type: the frame asks no title for it.
    setItemText(kRcXmlDocument, cfgarea::documentTitle(lib_, cfg_->rendition.type7.docId, handle()));
}

void RenditionCfgDialog::selectDocument()
{
    constexpr LONG kSelectOptions = 624;
    DocId picked{};
    std::string library;
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    const HRESULT hr = cfgarea::pickDesktopDocument(handle(), nullptr, kSelectOptions, &picked, &library);
    // This call and the next come before the result is examined, so they run on every path out,
    // including a cancelled or failed selection.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    // S_FALSE ends quietly, with the earlier document kept. Any other result but S_OK is reported
    // below.
    if (hr == S_FALSE)
        return;
    if (hr != S_OK) {
        refuse(kMsgSelectionFailed);
        return;
    }
    // The record stores the document's id without the name of its library, so a document from
    // another library could not be told apart later. It is refused before anything is written.
    if (!cfgarea::equalNoCase(library, fieldText(lib_->session.hdr.achName))) {
        refuse(kMsgOtherLibrary, lib_->session.hdr.achName);
        return;
    }
    // Goes into the record at once; savePages does not write the id again. The title is then read
    // anew from the stored id.
    cfg_->rendition.type7.docId = picked;
    showDocumentTitle();
}

// Ties this record type and dialog to the shared editor routine, which does the work and supplies
// the result.
int runRenditionEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode, plat::HWND owner)
{
    return cfgarea::runEditorOn<RenditionCfg, RenditionCfgDialog>(vyxDmObjTypeRenditionCfg, lib, name, oldName, adminArea, mode, owner);
}

} // namespace cfgrn
