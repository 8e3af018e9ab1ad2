// core/objects/records/repocfgrecords.h — records of the configuration kinds that
// describe how a library's repository is organised: property definitions,
// folder configurations, item types, document type definitions and their
// components, document numbering, error message and text-filter
// configurations.
//
// These records are stored field by field in the repositories (keyed text),
// cached and sent byte for byte, so every offset is fixed. Bytes whose use is
// not known here are kept as reserved so that the fields after them stay in
// place.
#pragma once

#include "core/objects/errors/dmerror.h"
#include "core/objects/dmobj.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"

#include <cstddef>

// ---- Property definition (kind 2) ---------------------------------------------

// Bits of DocPropDef::dwTypeWord.
inline constexpr DWORD kPropDefMultiValue = 1u << 1;        // item types: tag 86
inline constexpr unsigned kPropDefDataTypeShift = 3;        // bits 3-10: the data type
inline constexpr unsigned kPropDefDataTypeWidth = 8;
inline constexpr DWORD kPropDefTypeBit11 = 1u << 11;        // item types: tag 84
inline constexpr DWORD kPropDefTypeBit12 = 1u << 12;        // item types: tag 85
// Bit 0 of DocPropDef::dwFlags: item types, tag 83.
inline constexpr DWORD kPropDefFlagBit0 = 1u << 0;

// A property of the repository. It has no storage name of its own: item types
// hold their properties, and the client caches them under "docprops".
struct DocPropDef {
    DmObjHeader hdr;              // hdr.achName: the property name
    DmObjCfgBlock cfg;
    BYTE reserved1[257];
    char achDisplayName[65];
    char achText[257];            // property text, kept by item types; library type 2: the default value
    BYTE pad1;
    LONG lValueSize;              // longest value, for profile attributes
    LONG lDefinitionWord;         // library type 2: the size of one value of a property of several
    DWORD dwFlags;                // kPropDefFlagBit0; profile attribute flags; library type 2: type flags
    BYTE reserved2[4];
    DWORD dwTypeWord;             // kPropDef… bits and the data type; library type 2: attribute flags
    BYTE reserved3[296];
    LONG lValue1;                 // by data type: 1, 2: first limit; 3, 4, 6: first value
    LONG lValue2;
    LONG lValue3;                 // data types 1 and 2
    BYTE reserved4[208];
};
static_assert(sizeof(DocPropDef) == 1616);
static_assert(offsetof(DocPropDef, achDisplayName) == 757 && offsetof(DocPropDef, achDisplayName) == kPropDefDisplayName);
static_assert(offsetof(DocPropDef, achText) == 822);
static_assert(offsetof(DocPropDef, lValueSize) == kPropDefValueSize);
static_assert(offsetof(DocPropDef, lDefinitionWord) == kPropDefDefinitionWord);
static_assert(offsetof(DocPropDef, dwFlags) == 1088 && offsetof(DocPropDef, dwFlags) == kPropDefFlags);
static_assert(offsetof(DocPropDef, dwTypeWord) == 1096 && offsetof(DocPropDef, dwTypeWord) == kPropDefLibTypeWord);
static_assert(offsetof(DocPropDef, lValue1) == 1396);
static_assert(offsetof(DocPropDef, lValue2) == 1400);
static_assert(offsetof(DocPropDef, lValue3) == 1404);

// The property's value type, bits 2-4 of dwFlags in every library type
// (0 text, 1 number, 2 date).
inline constexpr unsigned kPropDefValueTypeShift = 2;
inline constexpr DWORD kPropDefValueTypeMask = 0x7;
inline LONG vyxdmobj_DocPropDefValueType(const DocPropDef& def)
{
    return static_cast<LONG>((def.dwFlags >> kPropDefValueTypeShift) & kPropDefValueTypeMask);
}

// The type word's bit by which the library lets searches use a property:
// bit 9 in a library of type 2, bit 2 (queryable) in one of type 3.
inline constexpr DWORD kPropDefSearchableBrixom = 1u << 9;
inline constexpr DWORD kPropDefSearchableHoldfast = 1u << 2;

// True when a search may offer the property named name whose type word is
// typeWord: never "VERSIONID" (in any case); in libraries of type 2 and 3
// only when the type word marks it searchable; in others always.
inline bool vyxdmobj_DocPropDefIsSearchable(LONG libType, DWORD typeWord, const char* name)
{
    if (vyxutil_utlStricmp(name, "VERSIONID") == 0)
        return false;
    if (libType == vyxLibTypeBrixomDS)
        return (typeWord & kPropDefSearchableBrixom) != 0;
    if (libType == vyxLibTypeHoldfastMgr)
        return (typeWord & kPropDefSearchableHoldfast) != 0;
    return true;
}

// ---- Folder configuration (kind 7) -----------------------------------------------

// Bits of FolderCfg::dwFolderWord.
inline constexpr unsigned kFolderCfgTypeShift = 0;   // bits 0-1: the folder type
inline constexpr unsigned kFolderCfgTypeWidth = 2;
inline constexpr DWORD kFolderCfgBit2 = 1u << 2;
// The folder type whose configuration names a document.
inline constexpr DWORD kFolderCfgTypeDocument = 1;
// Bits 1-3 of FolderCfg::dwOptions.
inline constexpr unsigned kFolderCfgOptionShift = 1;
inline constexpr unsigned kFolderCfgOptionWidth = 3;

struct FolderCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwOptions;          // bits 1-3
    DWORD dwFolderWord;       // folder type and bit 2
    char achName[65];         // copy of hdr.achName
    BYTE reserved1[203];
    char achText43[65];
    BYTE pad1[3];
    LONG lLibType;            // copy of hdr.libType
    BYTE reserved2[72];
    char achText42[65];
    BYTE pad2[3];
    DWORD dwDocFlags;         // bit 0; folder type 1 only
    DocId document;           // folder type 1 only
    BYTE reserved3[5448];
    char achDescription[257];
    BYTE pad3[3];
};
static_assert(sizeof(FolderCfg) == 7340);
static_assert(offsetof(FolderCfg, dwOptions) == 500);
static_assert(offsetof(FolderCfg, dwFolderWord) == 504);
static_assert(offsetof(FolderCfg, achName) == 508);
static_assert(offsetof(FolderCfg, achText43) == 776);
static_assert(offsetof(FolderCfg, lLibType) == 844);
static_assert(offsetof(FolderCfg, achText42) == 920);
static_assert(offsetof(FolderCfg, dwDocFlags) == 988);
static_assert(offsetof(FolderCfg, document) == 992);
static_assert(offsetof(FolderCfg, achDescription) == 7080);

// ---- Item type (kind 37) ---------------------------------------------------------------

struct HFItemTypeCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;            // bits 0-1, bit 2, bits 3-4, bits 10-11
    DWORD dwFlags2;           // bit 0
    BYTE reserved1[4];
    char achDescription[257];
    char achText42[65];
    char achText80[256];
    BYTE pad1[2];
    LONG lValue78;
    SHORT sValue71;
    BYTE pad2[2];
    utlVyxList properties;    // DocPropDef records, owned by the record
    LONG lValue73;
    BYTE reserved2[256];
    LONG lValue74;
    char achText75[128];
    char achText76[245];
    BYTE pad3[247];
};
static_assert(sizeof(HFItemTypeCfg) == 1992);
static_assert(offsetof(HFItemTypeCfg, dwFlags) == 500);
static_assert(offsetof(HFItemTypeCfg, dwFlags2) == 504);
static_assert(offsetof(HFItemTypeCfg, achDescription) == 512);

// Bit 0 of an item type's second flag word: it holds document classes of its
// own (a class folder below it, classes named freely). The first word is its
// classification and says nothing of this.
inline constexpr DWORD kItemTypeOwnClasses = 1u << 0;
inline bool itemTypeHoldsOwnClasses(const HFItemTypeCfg& type) noexcept
{
    return (type.dwFlags2 & kItemTypeOwnClasses) != 0;
}
static_assert(offsetof(HFItemTypeCfg, achText42) == 769);
static_assert(offsetof(HFItemTypeCfg, achText80) == 834);
static_assert(offsetof(HFItemTypeCfg, lValue78) == 1092);
static_assert(offsetof(HFItemTypeCfg, sValue71) == 1096);
static_assert(offsetof(HFItemTypeCfg, properties) == 1100);
static_assert(offsetof(HFItemTypeCfg, lValue73) == 1108);
static_assert(offsetof(HFItemTypeCfg, lValue74) == 1368);
static_assert(offsetof(HFItemTypeCfg, achText75) == 1372);
static_assert(offsetof(HFItemTypeCfg, achText76) == 1500);

// ---- Document type definition (kinds 38 and 39) ------------------------------------------

// One component named by a document type definition.
struct DTDComponentEntry {
    char achName[65];
    BYTE pad[3];
    DWORD dwFlags;   // bit 0
};
static_assert(sizeof(DTDComponentEntry) == 72);
static_assert(offsetof(DTDComponentEntry, dwFlags) == 68);

struct DTDCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    BYTE reserved1[4];
    char achDescription[257];
    BYTE pad1[3];
    utlVyxList components;   // DTDComponentEntry, owned by the record
};
static_assert(sizeof(DTDCfg) == 772);
static_assert(offsetof(DTDCfg, achDescription) == 504);
static_assert(offsetof(DTDCfg, components) == 764);

struct DTDCompCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    BYTE reserved1[4];
    DWORD dwFlags;            // bits 0 to 8
    char achText150[65];
    char achText151[65];
    char achText155[65];
    char achText156[65];
    char achText157[65];
    char achText185[65];
    char achText186[65];
    char achText187[65];
    char achText181[65];
    char achText203[65];
    char achText193[65];
    char achText158[65];
    LONG lValue154;
    LONG lValue192;
    LONG lValue202;
    char achDescription[257];
    char achText101[65];
    BYTE pad1[2];
    LONG lValue100;
    DocId document;
    LONG lValue110;
    LONG lValue111;
    LONG lValue113;
};
static_assert(sizeof(DTDCompCfg) == 2280);
static_assert(offsetof(DTDCompCfg, dwFlags) == 504);
static_assert(offsetof(DTDCompCfg, achText150) == 508);
static_assert(offsetof(DTDCompCfg, achText151) == 573);
static_assert(offsetof(DTDCompCfg, achText155) == 638);
static_assert(offsetof(DTDCompCfg, achText156) == 703);
static_assert(offsetof(DTDCompCfg, achText157) == 768);
static_assert(offsetof(DTDCompCfg, achText185) == 833);
static_assert(offsetof(DTDCompCfg, achText186) == 898);
static_assert(offsetof(DTDCompCfg, achText187) == 963);
static_assert(offsetof(DTDCompCfg, achText181) == 1028);
static_assert(offsetof(DTDCompCfg, achText203) == 1093);
static_assert(offsetof(DTDCompCfg, achText193) == 1158);
static_assert(offsetof(DTDCompCfg, achText158) == 1223);
static_assert(offsetof(DTDCompCfg, lValue154) == 1288);
static_assert(offsetof(DTDCompCfg, lValue192) == 1292);
static_assert(offsetof(DTDCompCfg, lValue202) == 1296);
static_assert(offsetof(DTDCompCfg, achDescription) == 1300);
static_assert(offsetof(DTDCompCfg, achText101) == 1557);
static_assert(offsetof(DTDCompCfg, lValue100) == 1624);
static_assert(offsetof(DTDCompCfg, document) == 1628);
static_assert(offsetof(DTDCompCfg, lValue110) == 2268);
static_assert(offsetof(DTDCompCfg, lValue111) == 2272);
static_assert(offsetof(DTDCompCfg, lValue113) == 2276);

// ---- Document numbering (kind 60) ---------------------------------------------------------

struct DocNumberCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;            // bits 0-3, bits 4-8, bit 9
    char achText62[65];
    char achText61[257];
    char achText70[65];
    char achText71[65];
    DWORD dwBits;             // bits 0 to 9
    LONG lValue120;
    DocId document;           // the id text and its file name field
    DWORD dwFlags160;         // bit 0
    char achText150[65];
    char achText151[65];
    char achText161[65];
    BYTE pad1;
    LONG lValue152;
    LONG lValue153;
    LONG lValue154;
    char achDescription[257];
    BYTE pad2[3];
};
static_assert(sizeof(DocNumberCfg) == 2076);
static_assert(offsetof(DocNumberCfg, dwFlags) == 500);
static_assert(offsetof(DocNumberCfg, achText62) == 504);
static_assert(offsetof(DocNumberCfg, achText61) == 569);
static_assert(offsetof(DocNumberCfg, achText70) == 826);
static_assert(offsetof(DocNumberCfg, achText71) == 891);
static_assert(offsetof(DocNumberCfg, dwBits) == 956);
static_assert(offsetof(DocNumberCfg, lValue120) == 960);
static_assert(offsetof(DocNumberCfg, document) == 964);
static_assert(offsetof(DocNumberCfg, document.achFileName) == 1163);
static_assert(offsetof(DocNumberCfg, dwFlags160) == 1604);
static_assert(offsetof(DocNumberCfg, achText150) == 1608);
static_assert(offsetof(DocNumberCfg, achText151) == 1673);
static_assert(offsetof(DocNumberCfg, achText161) == 1738);
static_assert(offsetof(DocNumberCfg, lValue152) == 1804);
static_assert(offsetof(DocNumberCfg, lValue153) == 1808);
static_assert(offsetof(DocNumberCfg, lValue154) == 1812);
static_assert(offsetof(DocNumberCfg, achDescription) == 1816);

// ---- Error message configuration (kind 65) --------------------------------------------------

// The dialog settings live in the error message file that travels as the
// object's attached file (hdr.achFilePath with kDmObjFlagHasFile); the keyed
// text carries the description only.
struct ErrorMsgCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    VyxErrorDialog dialog;
    char achDescription[257];
    BYTE pad1[3];
};
static_assert(sizeof(ErrorMsgCfg) == 1412);
static_assert(offsetof(ErrorMsgCfg, dialog) == 500);
static_assert(offsetof(ErrorMsgCfg, achDescription) == 1152);

// ---- Status message configuration (kind 66) -------------------------------------------------

struct StatusMsgCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achText[257];
    BYTE pad1[3];
};
static_assert(sizeof(StatusMsgCfg) == 760);
static_assert(offsetof(StatusMsgCfg, achText) == 500);

// ---- Text-filter configuration (kind 67) -----------------------------------------------------

inline constexpr std::size_t kTxtFltListCount = 3;
inline constexpr std::size_t kTxtFltValueCount = 7;

struct TxtFltCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    BYTE reserved1[4];
    LONG alValues[kTxtFltValueCount];       // tags 22 to 28
    char aachList29[kTxtFltListCount][65];
    char aachList30[kTxtFltListCount][65];
    char aachList31[kTxtFltListCount][65];
    char aachList32[kTxtFltListCount][65];
    LONG lValue21;
    char achDescription[257];
    BYTE pad1[3];
};
static_assert(sizeof(TxtFltCfg) == 1576);
static_assert(offsetof(TxtFltCfg, alValues) == 504);
static_assert(offsetof(TxtFltCfg, aachList29) == 532);
static_assert(offsetof(TxtFltCfg, aachList30) == 727);
static_assert(offsetof(TxtFltCfg, aachList31) == 922);
static_assert(offsetof(TxtFltCfg, aachList32) == 1117);
static_assert(offsetof(TxtFltCfg, lValue21) == 1312);
static_assert(offsetof(TxtFltCfg, achDescription) == 1316);
