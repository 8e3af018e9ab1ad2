// core/objects/records/cfgrecords2.h — records of the value-list, plug-in,
// administration-environment and XML configurations; of the rendition, print
// and alarm configurations and the print and rendition requests; and of the
// process configurations (holds, rules, rule sets, external actions, action
// sets, jobs).
//
// These records are stored field by field in the repositories (keyed text),
// cached and sent byte for byte, so every offset is fixed. Fields whose use
// is not known here are kept as reserved bytes so that the offsets of the
// fields after them stay right. Several records are unions selected by a type
// word: only the member of the current type means anything.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/docid.h"
#include "core/objects/records/entryrecords.h"

#include <cstddef>

// A list of three names, written one keyed-text field per name.
using NameTriple = char[3][65];

// ---- Controlled value list (kind 16) ------------------------------------------

// Bits of CvlListCfg::dwFlags.
inline constexpr unsigned kCvlListTypeShift = 0;   // bits 0-3: list type 1 to 4
inline constexpr unsigned kCvlListTypeWidth = 4;
inline constexpr unsigned kCvlListFlagShift = 4;   // bit 4

struct CvlListCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;
    utlVyxList values;           // plat::Slot<char> per value; texts and array owned here
    char achDescription[257];    // lines
    BYTE pad1[3];
    union {
        LONG lNumber;            // list types 1 to 3
        char achText[33];        // list type 4
    } limit;
    DocId docId;                 // list type 4
};
static_assert(sizeof(CvlListCfg) == 1448);
static_assert(offsetof(CvlListCfg, dwFlags) == 500);
static_assert(offsetof(CvlListCfg, values.dwNumInList) == 504);
static_assert(offsetof(CvlListCfg, values.pArray) == 508);
static_assert(offsetof(CvlListCfg, achDescription) == 512);
static_assert(offsetof(CvlListCfg, limit.lNumber) == 772);
static_assert(offsetof(CvlListCfg, limit.achText) == 772);
static_assert(offsetof(CvlListCfg, docId) == 808);

// ---- Value-list link (kind 17) ---------------------------------------------------

struct CvlLinkEntry {
    BYTE reserved[4];
    char achText1[257];
    char achName[65];
    char achText2[257];
    BYTE pad;
};
static_assert(sizeof(CvlLinkEntry) == 584);
static_assert(offsetof(CvlLinkEntry, achText1) == 4);
static_assert(offsetof(CvlLinkEntry, achName) == 261);
static_assert(offsetof(CvlLinkEntry, achText2) == 326);

struct CvlLinkCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    BYTE reserved1[4];
    char achDescription[257];   // lines
    char achText1[257];         // tag 50
    char achName[65];           // tag 52
    char achText2[257];         // tag 53
    char achText3[257];         // tag 51
    BYTE pad1[3];
    utlVyxList links;           // CvlLinkEntry
};
static_assert(sizeof(CvlLinkCfg) == 1608);
static_assert(offsetof(CvlLinkCfg, achDescription) == 504);
static_assert(offsetof(CvlLinkCfg, achText1) == 761);
static_assert(offsetof(CvlLinkCfg, achName) == 1018);
static_assert(offsetof(CvlLinkCfg, achText2) == 1083);
static_assert(offsetof(CvlLinkCfg, achText3) == 1340);
static_assert(offsetof(CvlLinkCfg, links) == 1600);

// ---- Plug-in configuration (kind 14) ---------------------------------------------

// Bits of PluginFileEntry::dwFlags: bit 0, bit 1, bits 2-3, bit 4.
struct PluginFileEntry {
    DWORD dwFlags;
    char achText1[261];
    char achText2[261];
    char achText3[261];
    char achName1[65];
    char achName2[65];
    BYTE pad[3];
};
static_assert(sizeof(PluginFileEntry) == 920 && sizeof(PluginFileEntry) == kPluginFileSize);
static_assert(offsetof(PluginFileEntry, achText1) == 4);
static_assert(offsetof(PluginFileEntry, achText2) == 265);
static_assert(offsetof(PluginFileEntry, achText3) == 526);
static_assert(offsetof(PluginFileEntry, achName1) == 787);
static_assert(offsetof(PluginFileEntry, achName2) == 852);

struct PluginCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;              // bits 0-3: the plug-in type
    char achDescription[257];   // lines
    BYTE pad1[3];
    DWORD dwValue;
    utlVyxList files;           // PluginFileEntry
    DWORD dwSubFlags;           // bits 0-2: the sub-type of plug-in type 1
    char achText1[261];
    char achText2[261];
    char achName[65];
    BYTE pad2[1];
};
static_assert(sizeof(PluginCfg) == 1368);
static_assert(offsetof(PluginCfg, achDescription) == 504);
static_assert(offsetof(PluginCfg, dwValue) == 764);
static_assert(offsetof(PluginCfg, files) == 768);
static_assert(offsetof(PluginCfg, dwSubFlags) == 776);
static_assert(offsetof(PluginCfg, achText1) == 780);
static_assert(offsetof(PluginCfg, achText2) == 1041);
static_assert(offsetof(PluginCfg, achName) == 1302);

// ---- Administration environment (kind 69) ------------------------------------------

struct AdminEnvCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];   // lines
    BYTE pad1[3];
};
static_assert(sizeof(AdminEnvCfg) == 760);

// ---- XML import, mapping and export (kinds 70, 71, 72) ----------------------------------

struct XmlImportGroup {
    DWORD dwFlags;      // bit 0
    char achName[65];
    NameTriple names1;
    NameTriple names2;
    BYTE pad;
};
static_assert(sizeof(XmlImportGroup) == 460);
static_assert(offsetof(XmlImportGroup, names1) == 69);
static_assert(offsetof(XmlImportGroup, names2) == 264);

// Groups lie 464 bytes apart; the last one ends where the name at 2616 starts.
struct XmlImportGroupSlot {
    XmlImportGroup group;
    LONG lValue;        // the first group's number; unused in the others
};
static_assert(sizeof(XmlImportGroupSlot) == 464);

inline constexpr int kXmlImportGroupCount = 4;

struct XMLImportCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];   // lines
    BYTE pad1[7];
    XmlImportGroupSlot groups[kXmlImportGroupCount - 1];
    XmlImportGroup lastGroup;
    char achName[65];
    BYTE pad2[3];
    LONG lValue;
};
static_assert(sizeof(XMLImportCfg) == 2688);
static_assert(offsetof(XMLImportCfg, groups[0]) == 764);
static_assert(offsetof(XMLImportCfg, groups[0].lValue) == 1224);
static_assert(offsetof(XMLImportCfg, groups[1]) == 1228);
static_assert(offsetof(XMLImportCfg, groups[2]) == 1692);
static_assert(offsetof(XMLImportCfg, lastGroup) == 2156);
static_assert(offsetof(XMLImportCfg, achName) == 2616);
static_assert(offsetof(XMLImportCfg, lValue) == 2684);

struct XmlMapEntry {
    char achName[65];
    char achText1[65];
    char achText2[65];
    char achText3[65];
    char achText4[65];
    BYTE pad[3];
    LONG lValue1;
    LONG lValue2;
    BYTE reserved[4];
};
static_assert(sizeof(XmlMapEntry) == 340);
static_assert(offsetof(XmlMapEntry, achText1) == 65);
static_assert(offsetof(XmlMapEntry, achText2) == 130);
static_assert(offsetof(XmlMapEntry, achText3) == 195);
static_assert(offsetof(XmlMapEntry, achText4) == 260);
static_assert(offsetof(XmlMapEntry, lValue1) == 328);
static_assert(offsetof(XmlMapEntry, lValue2) == 332);

struct XMLMapCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    BYTE reserved1[4];
    char achDescription[257];   // lines
    BYTE pad1[7];
    utlVyxList maps;            // XmlMapEntry
};
static_assert(sizeof(XMLMapCfg) == 776);
static_assert(offsetof(XMLMapCfg, achDescription) == 504);
static_assert(offsetof(XMLMapCfg, maps) == 768);

struct XMLExportCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];   // lines
    BYTE pad1[7];
    char achText[65];
    char achName[65];
    NameTriple names1;
    NameTriple names2;
};
static_assert(sizeof(XMLExportCfg) == 1284);
static_assert(offsetof(XMLExportCfg, achText) == 764);
static_assert(offsetof(XMLExportCfg, achName) == 829);
static_assert(offsetof(XMLExportCfg, names1) == 894);
static_assert(offsetof(XMLExportCfg, names2) == 1089);

// ---- Rendition output configuration (kind 15) -------------------------------------------

// The destination fields of a type-1 output, by destination kind (1 to 3).
struct RendDestination1 {
    char achText1[64];
    char achText2[145];
    char achText3[64];
    char achName1[65];
    char achName2[65];
};
struct RendDestination2 {
    char achText1[33];
    char achText2[145];
    char achText3[33];
    char achName1[65];
    char achName2[65];
    char achText4[130];
};
struct RendDestination3 {
    char achText1[33];
    char achText2[145];
    char achText3[33];
    char achName1[65];
};
union RendDestination {
    RendDestination1 kind1;
    RendDestination2 kind2;
    RendDestination3 kind3;
};
static_assert(sizeof(RendDestination) == 471);

struct RendOutputType1 {
    DWORD dwOptions;            // bits 0 to 11
    LONG lDestinationKind;      // 1 to 3
    char achName[65];
    char achText[257];
    RendDestination destination;
    BYTE pad1[3];
    DWORD dwStepFlags;          // bit 0
    StepEntry steps[kStepEntryCount];
    DWORD dwGroupFlags;         // bit 0
    GroupEntry groups[kGroupEntryCount];
};

struct RenditionOutputCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;              // bits 0-2: the output type
    char achDescription[257];   // lines
    BYTE pad1[3];
    union {
        RendOutputType1 type1;
        char achPath[261];      // type 2
    } output;
    char achName1[65];          // type 1
    char achName2[65];
    char achName3[65];
    char achText[33];
    BYTE pad2[4];
};
static_assert(sizeof(RenditionOutputCfg) == 64448);
static_assert(offsetof(RenditionOutputCfg, achDescription) == 504);
static_assert(offsetof(RenditionOutputCfg, output.achPath) == 764);
static_assert(offsetof(RenditionOutputCfg, output.type1.dwOptions) == 764);
static_assert(offsetof(RenditionOutputCfg, output.type1.lDestinationKind) == 768);
static_assert(offsetof(RenditionOutputCfg, output.type1.achName) == 772);
static_assert(offsetof(RenditionOutputCfg, output.type1.achText) == 837);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind2.achText2) == 1127);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind2.achText3) == 1272);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind2.achName1) == 1305);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind2.achName2) == 1370);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind2.achText4) == 1435);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind1.achText2) == 1158);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind1.achText3) == 1303);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind1.achName1) == 1367);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind1.achName2) == 1432);
static_assert(offsetof(RenditionOutputCfg, output.type1.destination.kind3.achName1) == 1305);
static_assert(offsetof(RenditionOutputCfg, output.type1.dwStepFlags) == 1568);
static_assert(offsetof(RenditionOutputCfg, output.type1.steps) == 1572);
static_assert(offsetof(RenditionOutputCfg, output.type1.dwGroupFlags) == 4292);
static_assert(offsetof(RenditionOutputCfg, output.type1.groups) == 4296);
static_assert(offsetof(RenditionOutputCfg, achName1) == 64216);
static_assert(offsetof(RenditionOutputCfg, achName2) == 64281);
static_assert(offsetof(RenditionOutputCfg, achName3) == 64346);
static_assert(offsetof(RenditionOutputCfg, achText) == 64411);

// ---- Rendition configuration (kind 25) -------------------------------------------------

inline constexpr int kRendChannelCount = 5;

struct RendChannel {
    DWORD dwFlags;       // bits 0-2, bit 3
    char achName1[65];
    char achName2[65];
    BYTE pad[2];
    LONG lValue1;        // +136
    LONG lValue2;        // +140
    LONG lValue3;        // +144
    LONG lValue6;        // +148
    LONG lValue7;        // +152
    LONG lValue4;        // +156
    LONG lValue5;        // +160
    LONG lValue8;        // +164
};
static_assert(sizeof(RendChannel) == 168);
static_assert(offsetof(RendChannel, achName2) == 69);
static_assert(offsetof(RendChannel, lValue1) == 136);
static_assert(offsetof(RendChannel, lValue8) == 164);

struct RendType0 {
    DWORD dwOptions;     // bits 0 to 5
    BYTE reserved1[4];
    RendChannel channels[kRendChannelCount];
    char achPath1[261];
    char achPath2[261];
    char achPath3[261];
    char achName[65];
    char achPath4[261];
    char achPath5[261];
    char achPath6[261];
};

inline constexpr int kRendFileEntryCount = 10;

struct RendFileEntry {
    char achText1[257];
    char achText2[128];
    BYTE pad[3];
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;
};
static_assert(sizeof(RendFileEntry) == 400);
static_assert(offsetof(RendFileEntry, lValue1) == 388);

struct RendType1 {
    DWORD dwOptions;     // bits 0-3, bits 4-6
    RendFileEntry entries[kRendFileEntryCount];
    LONG lValue1;
    LONG lValue2;
    char achText[257];   // its width is this record's choice; nothing else lies there
};

inline constexpr int kRendMapEntryCount = 20;

struct RendMapEntry {
    char achName1[65];
    char achText[257];
    char achName2[65];
    BYTE pad;
    LONG lValue;
};
static_assert(sizeof(RendMapEntry) == 392);
static_assert(offsetof(RendMapEntry, achName2) == 322);
static_assert(offsetof(RendMapEntry, lValue) == 388);

struct RendType5 {
    LONG lValue;
    RendMapEntry entries[kRendMapEntryCount];
};

struct RendType7 {
    DWORD dwOptions;     // bits 0-1, bits 2-3, bit 4
    char achName1[65];
    BYTE pad1[3];
    DocId docId;
    char achName2[65];
    char achName3[65];
    char achName4[65];
};

struct RenditionCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags1;             // bits 0, 1, 2-5
    DWORD dwFlags2;             // bit 0
    DWORD dwFlags3;             // bits 0-3, 4, 5
    DWORD dwFlags4;             // bits 0-2, 3, 4-7, 8-10
    LONG alValues[5];
    union {
        RendType0 type0;
        RendType1 type1;
        struct {
            DWORD dwOptions;    // bits 0-2, 3-5, 6-8, 9-11
            DWORD dwFlags;      // bits 0 to 16
        } type2;
        char achText[257];      // type 4
        RendType5 type5;
        DWORD dwType6Flags;     // type 6: bit 0
        RendType7 type7;
        BYTE area[7844];
    } rendition;
    NameTriple names1;
    NameTriple names2;
    NameTriple names3;
    NameTriple names4;
    DWORD dwType;               // bits 0-3 the rendition type, bits 4-7
    char achDescription[257];   // lines
    BYTE pad1[3];
};
static_assert(sizeof(RenditionCfg) == 9424);
static_assert(offsetof(RenditionCfg, dwFlags1) == 500);
static_assert(offsetof(RenditionCfg, dwFlags4) == 512);
static_assert(offsetof(RenditionCfg, alValues) == 516);
static_assert(offsetof(RenditionCfg, rendition) == 536);
static_assert(offsetof(RenditionCfg, rendition.type0.channels) == 544);
static_assert(offsetof(RenditionCfg, rendition.type0.achPath1) == 1384);
static_assert(offsetof(RenditionCfg, rendition.type0.achPath2) == 1645);
static_assert(offsetof(RenditionCfg, rendition.type0.achPath3) == 1906);
static_assert(offsetof(RenditionCfg, rendition.type0.achName) == 2167);
static_assert(offsetof(RenditionCfg, rendition.type0.achPath4) == 2232);
static_assert(offsetof(RenditionCfg, rendition.type0.achPath5) == 2493);
static_assert(offsetof(RenditionCfg, rendition.type0.achPath6) == 2754);
static_assert(offsetof(RenditionCfg, rendition.type1.entries) == 540);
static_assert(offsetof(RenditionCfg, rendition.type1.lValue1) == 4540);
static_assert(offsetof(RenditionCfg, rendition.type1.lValue2) == 4544);
static_assert(offsetof(RenditionCfg, rendition.type1.achText) == 4548);
static_assert(offsetof(RenditionCfg, rendition.type2.dwFlags) == 540);
static_assert(offsetof(RenditionCfg, rendition.type5.entries) == 540);
static_assert(offsetof(RenditionCfg, rendition.type7.achName1) == 540);
static_assert(offsetof(RenditionCfg, rendition.type7.docId) == 608);
static_assert(offsetof(RenditionCfg, rendition.type7.achName2) == 1248);
static_assert(offsetof(RenditionCfg, rendition.type7.achName3) == 1313);
static_assert(offsetof(RenditionCfg, rendition.type7.achName4) == 1378);
static_assert(offsetof(RenditionCfg, names1) == 8380);
static_assert(offsetof(RenditionCfg, names2) == 8575);
static_assert(offsetof(RenditionCfg, names3) == 8770);
static_assert(offsetof(RenditionCfg, names4) == 8965);
static_assert(offsetof(RenditionCfg, dwType) == 9160);
static_assert(offsetof(RenditionCfg, achDescription) == 9164);

// ---- Print configuration (kind 23) ------------------------------------------------------

struct PrintType0 {
    DWORD dwOptions;            // bits 0 to 24
    char achPath1[261];
    char achPath2[261];
    char achName1[65];
    char achName2[65];
    char achText1[257];
    char achText2[257];
    char achText3[257];
    char achPath3[261];
    char achPath4[261];
    char aachShort[5][10];
    char achName3[65];
    char achShort6[10];
    BYTE pad1[6];
    BYTE realValue[8];          // a double; bytes, so that the record keeps 4-byte alignment
};

inline constexpr int kPrintType2NameCount = 10;

struct PrintType2 {
    char achPath1[261];
    char achPath2[261];
    char achText1[257];
    char achText2[257];
    char achText3[257];
    BYTE pad1[3];
    DWORD dwFlag;               // bit 0
    LONG lValue1;
    LONG lValue2;
    DWORD dwOptions1;           // bits 0-2, 3-5, 6-7, 8 to 12
    DWORD dwOptions2;           // bits 0-2, 3-5, 6-7, 8, 9-10
    BYTE reserved1[4];
    LONG lValue3;
    char aachNames[kPrintType2NameCount][33];
};

inline constexpr int kPrintMapEntryCount = 20;

struct PrintMapEntry {
    char achText1[128];
    char achText2[257];
    char achText3[128];
    BYTE pad[3];
    LONG lValue;
};
static_assert(sizeof(PrintMapEntry) == 520);
static_assert(offsetof(PrintMapEntry, achText2) == 128);
static_assert(offsetof(PrintMapEntry, achText3) == 385);
static_assert(offsetof(PrintMapEntry, lValue) == 516);

struct PrintType4 {
    LONG lValue;
    PrintMapEntry entries[kPrintMapEntryCount];
};

inline constexpr int kPrinterEntryCount = 200;

struct PrinterEntry {
    char achName[65];
    BYTE pad[3];
    DWORD dwFlags;              // bits 0 and 1
};
static_assert(sizeof(PrinterEntry) == 72);

struct PrintCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags1;             // bit 0
    DWORD dwFlags2;             // bit 0
    DWORD dwFlags3;             // bits 0-3, 4, 5
    DWORD dwFlags4;             // bits 0-2, 3, 4-7, 8-10
    LONG alValues[5];
    union {
        PrintType0 type0;
        PrintType2 type2;
        struct {
            BYTE reserved[4];
            char achText[257];  // its width is this record's choice; nothing else lies there
        } type3;
        PrintType4 type4;
        BYTE area[10412];
    } print;
    NameTriple names1;
    NameTriple names2;
    NameTriple names3;
    NameTriple names4;
    DWORD dwType;               // bits 0-3 the print type, bits 4-7
    BYTE reserved1[4];
    LONG lNextPrinter;          // the slot after the last printer read
    LONG lValue;
    PrinterEntry printers[kPrinterEntryCount];
    char achDescription[257];   // lines
    BYTE pad1[7];
};
static_assert(sizeof(PrintCfg) == 26408);
static_assert(offsetof(PrintCfg, alValues) == 516);
static_assert(offsetof(PrintCfg, print) == 536);
static_assert(offsetof(PrintCfg, print.type0.achPath1) == 540);
static_assert(offsetof(PrintCfg, print.type0.achPath2) == 801);
static_assert(offsetof(PrintCfg, print.type0.achName1) == 1062);
static_assert(offsetof(PrintCfg, print.type0.achName2) == 1127);
static_assert(offsetof(PrintCfg, print.type0.achText1) == 1192);
static_assert(offsetof(PrintCfg, print.type0.achText2) == 1449);
static_assert(offsetof(PrintCfg, print.type0.achText3) == 1706);
static_assert(offsetof(PrintCfg, print.type0.achPath3) == 1963);
static_assert(offsetof(PrintCfg, print.type0.achPath4) == 2224);
static_assert(offsetof(PrintCfg, print.type0.aachShort) == 2485);
static_assert(offsetof(PrintCfg, print.type0.achName3) == 2535);
static_assert(offsetof(PrintCfg, print.type0.achShort6) == 2600);
static_assert(offsetof(PrintCfg, print.type0.realValue) == 2616);
static_assert(offsetof(PrintCfg, print.type2.achPath2) == 797);
static_assert(offsetof(PrintCfg, print.type2.achText1) == 1058);
static_assert(offsetof(PrintCfg, print.type2.achText2) == 1315);
static_assert(offsetof(PrintCfg, print.type2.achText3) == 1572);
static_assert(offsetof(PrintCfg, print.type2.dwFlag) == 1832);
static_assert(offsetof(PrintCfg, print.type2.lValue1) == 1836);
static_assert(offsetof(PrintCfg, print.type2.lValue2) == 1840);
static_assert(offsetof(PrintCfg, print.type2.dwOptions1) == 1844);
static_assert(offsetof(PrintCfg, print.type2.dwOptions2) == 1848);
static_assert(offsetof(PrintCfg, print.type2.lValue3) == 1856);
static_assert(offsetof(PrintCfg, print.type2.aachNames) == 1860);
static_assert(offsetof(PrintCfg, print.type3.achText) == 540);
static_assert(offsetof(PrintCfg, print.type4.entries) == 540);
static_assert(offsetof(PrintCfg, names1) == 10948);
static_assert(offsetof(PrintCfg, names2) == 11143);
static_assert(offsetof(PrintCfg, names3) == 11338);
static_assert(offsetof(PrintCfg, names4) == 11533);
static_assert(offsetof(PrintCfg, dwType) == 11728);
static_assert(offsetof(PrintCfg, lNextPrinter) == 11736);
static_assert(offsetof(PrintCfg, lValue) == 11740);
static_assert(offsetof(PrintCfg, printers) == 11744);
static_assert(offsetof(PrintCfg, achDescription) == 26144);

// ---- Print and rendition requests (kinds 24, 26) -----------------------------------------

struct RendRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;
    LONG lValue3;               // data object 948
    char achName1[65];
    char achName2[65];
    char achName3[65];          // data object 9209
    BYTE pad1[1];
    LONG lValue2;               // data object 944
    LONG lValue1;               // data object 940
    char achText[513];
    char achName4[65];          // data object 9274
    char achText2[256];         // data object 9339
    BYTE pad2[2];
};
static_assert(sizeof(RendRequest) == 2184);
static_assert(offsetof(RendRequest, docId) == 500);
static_assert(offsetof(RendRequest, lValue3) == 1140);
static_assert(offsetof(RendRequest, achName1) == 1144);
static_assert(offsetof(RendRequest, achName2) == 1209);
static_assert(offsetof(RendRequest, achName3) == 1274);
static_assert(offsetof(RendRequest, lValue2) == 1340);
static_assert(offsetof(RendRequest, lValue1) == 1344);
static_assert(offsetof(RendRequest, achText) == 1348);
static_assert(offsetof(RendRequest, achName4) == 1861);
static_assert(offsetof(RendRequest, achText2) == 1926);

struct PrintRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;
    DWORD dwOptions;            // bits 0-2, 3-5, 6-7, 8; also data object 948
    char achName1[65];
    char achName2[65];
    char achName3[65];          // data object 9209
    char achName4[65];
    char achName5[65];
    BYTE pad1[3];
    LONG lValue2;               // data object 944
    LONG lValue1;               // data object 940
    LONG lValue3;
    char achText[513];
    char achName6[65];          // data object 9274
    char achText2[256];         // data object 9339
    BYTE reserved1[258];
};
static_assert(sizeof(PrintRequest) == 2576);
static_assert(offsetof(PrintRequest, dwOptions) == 1140);
static_assert(offsetof(PrintRequest, achName3) == 1274);
static_assert(offsetof(PrintRequest, achName4) == 1339);
static_assert(offsetof(PrintRequest, achName5) == 1404);
static_assert(offsetof(PrintRequest, lValue2) == 1472);
static_assert(offsetof(PrintRequest, lValue1) == 1476);
static_assert(offsetof(PrintRequest, lValue3) == 1480);
static_assert(offsetof(PrintRequest, achText) == 1484);
static_assert(offsetof(PrintRequest, achName6) == 1997);
static_assert(offsetof(PrintRequest, achText2) == 2062);

// ---- Alarm configuration (kind 44) --------------------------------------------------------

// The time words of an alarm: values and unit codes at 500 + 4 × index. The
// alarm type decides which words are values and which units.
inline constexpr int kAlarmTimeWords = 20;

struct AlarmCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG alTime[kAlarmTimeWords];
    LONG lValue1;               // 580
    LONG lValue2;               // 584
    LONG lValue3;               // 588
    LONG lAlarmType;            // 1 to 3
    char achDescription[257];   // lines
    BYTE pad1[3];
};
static_assert(sizeof(AlarmCfg) == 856);
static_assert(offsetof(AlarmCfg, alTime) == 500);
static_assert(offsetof(AlarmCfg, lValue1) == 580);
static_assert(offsetof(AlarmCfg, lAlarmType) == 592);
static_assert(offsetof(AlarmCfg, achDescription) == 596);

// ---- Hold configuration (kind 45) -------------------------------------------------------------

struct HoldCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lValue1;
    LONG lValue2;
    char achText[260];
    char achDescription[257];   // lines
    BYTE pad1[3];
};
static_assert(sizeof(HoldCfg) == 1028);
static_assert(offsetof(HoldCfg, lValue1) == 500);
static_assert(offsetof(HoldCfg, lValue2) == 504);
static_assert(offsetof(HoldCfg, achText) == 508);
static_assert(offsetof(HoldCfg, achDescription) == 768);

// ---- Rule (kind 46) -------------------------------------------------------------------------------

struct RuleCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achName[65];
    BYTE pad1[3];
    LONG lValue1;               // 568
    LONG lValue2;
    LONG lValue3;
    LONG lValue4;               // 580
    union {                     // by lForm: 1 the text, else the two numbers
        char achText[65];
        struct {
            LONG lNumber;
            DWORD dwNumber;
        } numbers;
    } operand;                  // 3 bytes of padding after the text form
    LONG lForm;                 // 652
    char achDescription[257];   // lines
    BYTE pad2[3];
};
static_assert(sizeof(RuleCfg) == 916);
static_assert(offsetof(RuleCfg, lValue1) == 568);
static_assert(offsetof(RuleCfg, lValue4) == 580);
static_assert(offsetof(RuleCfg, operand.achText) == 584);
static_assert(offsetof(RuleCfg, operand.numbers.lNumber) == 584);
static_assert(offsetof(RuleCfg, operand.numbers.dwNumber) == 588);
static_assert(offsetof(RuleCfg, lForm) == 652);
static_assert(offsetof(RuleCfg, achDescription) == 656);

// ---- Rule set (kind 47) -------------------------------------------------------------------------

inline constexpr int kRuleSetEntryCount = 10;

struct RuleSetEntry {
    char achRule[65];
    BYTE pad[3];
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;
};
static_assert(sizeof(RuleSetEntry) == 80);
static_assert(offsetof(RuleSetEntry, lValue1) == 68);

struct RuleSetCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    SHORT count;                // 0 to kRuleSetEntryCount
    BYTE pad1[2];
    RuleSetEntry entries[kRuleSetEntryCount];
    char achDescription[257];   // lines
    BYTE pad2[3];
};
static_assert(sizeof(RuleSetCfg) == 1564);
static_assert(offsetof(RuleSetCfg, count) == 500);
static_assert(offsetof(RuleSetCfg, entries) == 504);
static_assert(offsetof(RuleSetCfg, achDescription) == 1304);

// ---- External action (kind 48) --------------------------------------------------------------------

// The area of action types 1 and 2.
struct XActionNumbers {
    LONG alValues1[4];          // 532 to 544
    SHORT shortValue;           // 548
    BYTE pad[2];
    LONG alValues2[11];         // 552 to 592
    LONG lValue;                // 596
};
static_assert(sizeof(XActionNumbers) == 68);
static_assert(offsetof(XActionNumbers, shortValue) == 16);
static_assert(offsetof(XActionNumbers, alValues2) == 20);
static_assert(offsetof(XActionNumbers, lValue) == 64);

struct XActionType8 {
    LONG lValue;                // 532
    char achText1[257];         // 536
    char achText2[257];         // 793
    BYTE pad[2];
    LONG lValue3;               // 1052, tag 163
    LONG lValue2;               // 1056, tag 162
    LONG lValue1;               // 1060, tag 161
};
static_assert(offsetof(XActionType8, achText2) == 261);
static_assert(offsetof(XActionType8, lValue3) == 520);

// Types 9 and 10.
struct XActionProgram {
    char achName[65];
    char achPath1[261];
    char achPath2[261];
};
static_assert(offsetof(XActionProgram, achPath1) == 65);
static_assert(offsetof(XActionProgram, achPath2) == 326);

inline constexpr LONG kXActionTypeNone = 0;   // a new action, its type not chosen yet
inline constexpr LONG kXActionTypeFirst = 1;
inline constexpr LONG kXActionTypeLast = 10;

struct XActionCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lActionType;           // 1 to 10
    LONG lValue;                // 504, tag 32
    LONG alCommon[6];           // 508 to 528: tags 40, 41, 42, 45, 43, 44
    union {
        XActionNumbers numbers;             // types 1 and 2
        char achName[65];                   // types 3, 5, 7
        StepEntry steps[kStepEntryCount];   // type 4
        GroupEntry group;                   // type 6
        XActionType8 type8;
        XActionProgram program;             // types 9 and 10
    } action;
    NameTriple names1;
    NameTriple names2;
    char achDescription[257];   // lines
    BYTE pad1[1];
};
static_assert(sizeof(XActionCfg) == 4176);
static_assert(offsetof(XActionCfg, lActionType) == 500);
static_assert(offsetof(XActionCfg, lValue) == 504);
static_assert(offsetof(XActionCfg, alCommon) == 508);
static_assert(offsetof(XActionCfg, action) == 532);
static_assert(offsetof(XActionCfg, names1) == 3528);
static_assert(offsetof(XActionCfg, names2) == 3723);
static_assert(offsetof(XActionCfg, achDescription) == 3918);

// ---- Action set (kind 49) ---------------------------------------------------------------------------

inline constexpr int kActionSetEntryCount = 10;

struct ActionSetEntry {
    char achAction[65];
    BYTE pad[3];
    LONG lValue;
};
static_assert(sizeof(ActionSetEntry) == 72);

struct ActionSetCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lValue1;               // 500, tag 31
    LONG lValue2;               // 504, tag 40
    LONG lValue3;               // 508, tag 41
    LONG lValue6;               // 512, tag 44
    LONG lValue4;               // 516, tag 42
    LONG lValue5;               // 520, tag 43
    SHORT count;                // 0 to kActionSetEntryCount
    BYTE pad1[2];
    ActionSetEntry entries[kActionSetEntryCount];
    NameTriple names1;
    NameTriple names2;
    char achDescription[257];   // lines
    BYTE pad2[1];
};
static_assert(sizeof(ActionSetCfg) == 1896);
static_assert(offsetof(ActionSetCfg, count) == 524);
static_assert(offsetof(ActionSetCfg, entries) == 528);
static_assert(offsetof(ActionSetCfg, names1) == 1248);
static_assert(offsetof(ActionSetCfg, names2) == 1443);
static_assert(offsetof(ActionSetCfg, achDescription) == 1638);

// ---- Job (kind 50) ------------------------------------------------------------------------------------

struct JobCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG alValues[13];          // 500 to 548
    char achText[257];          // 552, tag 44
    char achName1[65];          // 809, tag 51
    char achName2[65];          // 874, tag 53
    BYTE pad1[1];
    char achName3[65];          // 940, tag 61
    BYTE pad2[3];
    LONG lValue1;               // 1008, tag 60
    char achName4[65];          // 1012, tag 63
    BYTE pad3[3];
    LONG lValue2;               // 1080, tag 62
    LONG lValue3;               // 1084, tag 65
    char achName5[65];          // 1088, tag 64
    BYTE pad4[3];
    NameTriple names1;
    NameTriple names2;
    char achDescription[257];   // lines
    BYTE pad5[1];
};
static_assert(sizeof(JobCfg) == 1804);
static_assert(offsetof(JobCfg, achText) == 552);
static_assert(offsetof(JobCfg, achName1) == 809);
static_assert(offsetof(JobCfg, achName2) == 874);
static_assert(offsetof(JobCfg, achName3) == 940);
static_assert(offsetof(JobCfg, lValue1) == 1008);
static_assert(offsetof(JobCfg, achName4) == 1012);
static_assert(offsetof(JobCfg, lValue2) == 1080);
static_assert(offsetof(JobCfg, lValue3) == 1084);
static_assert(offsetof(JobCfg, achName5) == 1088);
static_assert(offsetof(JobCfg, names1) == 1156);
static_assert(offsetof(JobCfg, names2) == 1351);
static_assert(offsetof(JobCfg, achDescription) == 1546);
