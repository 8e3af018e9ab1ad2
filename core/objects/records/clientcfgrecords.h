// core/objects/records/clientcfgrecords.h — records of the configuration that shapes
// the desktop client of a library: profile updates, roles, views, menus, the
// client configuration, application integration and document templates.
//
// These records are stored field by field as keyed text, cached and sent
// byte for byte, so every offset is fixed. What the numbered fields mean is
// fixed by the client, the designer's editors and the integration add-ins
// that use them; the names here say what is known. Areas that the stored
// form does not carry are reserved bytes.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/dmobj.h"
#include "core/objects/records/entryrecords.h"

#include <cstddef>

// ---- Profile update configuration (kind 6) ---------------------------------------

inline constexpr std::size_t kProfUpdateEntryCount = 10;

struct ProfUpdateCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;                                       // bits 0-4 the update type, bits 5-6
    ProfileUpdateEntry entries[kProfUpdateEntryCount];   // in the form of the update type
    char achDescription[257];                            // lines
    BYTE pad1[3];
};
static_assert(sizeof(ProfUpdateCfg) == 2804);
static_assert(offsetof(ProfUpdateCfg, dwFlags) == 500);
static_assert(offsetof(ProfUpdateCfg, entries) == 504);
static_assert(offsetof(ProfUpdateCfg, achDescription) == 2544);

// ---- Role (kind 8) ----------------------------------------------------------------------

// Bit 3 of RoleCfg::dwFlags is set in every stored role.
inline constexpr DWORD kRoleAlwaysSet = 1u << 3;

struct RoleCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];   // lines
    BYTE pad1[3];
    DWORD dwFlags;              // bits 0 to 9
};
static_assert(sizeof(RoleCfg) == 764);
static_assert(offsetof(RoleCfg, achDescription) == 500);
static_assert(offsetof(RoleCfg, dwFlags) == 760);

// ---- View (kind 19) -----------------------------------------------------------------------

inline constexpr std::size_t kViewTextCount = 40;
inline constexpr std::size_t kViewValueCount = 5;

// A named value of a view.
struct ViewValueEntry {
    char achName[65];
    BYTE pad1[3];
    LONG lValue;
};
static_assert(sizeof(ViewValueEntry) == 72);
static_assert(offsetof(ViewValueEntry, lValue) == 68);

// A column of a view; the view owns a list of them.
struct ViewColumn {
    DWORD dwFlags;          // bits 0-3, bits 4-7
    char achName[65];
    char achText[257];
    char achText2[65];
    BYTE pad1[1];
    LONG lValue;
};
static_assert(sizeof(ViewColumn) == 396);
static_assert(offsetof(ViewColumn, achName) == 4);
static_assert(offsetof(ViewColumn, achText) == 69);
static_assert(offsetof(ViewColumn, achText2) == 326);
static_assert(offsetof(ViewColumn, lValue) == 392);

struct ViewCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achName[65];
    char achDescription[257];                   // lines
    BYTE pad1[2];
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;                               // 1000 in a new view
    LONG lValue4;                               // 100 in a new view
    BYTE reserved1[4];
    LONG lTextCount;                            // texts read into achTexts
    char achTexts[kViewTextCount][65];
    LONG lValueCount;                           // entries read into values
    ViewValueEntry values[kViewValueCount];
    DWORD dwFlags;                              // bits 0 to 8; bits 0-2 set in a new view
    utlVyxList columns;                         // ViewColumn entries, owned
};
static_assert(sizeof(ViewCfg) == 3824);
static_assert(offsetof(ViewCfg, achName) == 500);
static_assert(offsetof(ViewCfg, achDescription) == 565);
static_assert(offsetof(ViewCfg, lValue1) == 824);
static_assert(offsetof(ViewCfg, lValue2) == 828);
static_assert(offsetof(ViewCfg, lValue3) == 832);
static_assert(offsetof(ViewCfg, lValue4) == 836);
static_assert(offsetof(ViewCfg, lTextCount) == 844);
static_assert(offsetof(ViewCfg, achTexts) == 848);
static_assert(offsetof(ViewCfg, lValueCount) == 3448);
static_assert(offsetof(ViewCfg, values) == 3452);
static_assert(offsetof(ViewCfg, dwFlags) == 3812);
static_assert(offsetof(ViewCfg, columns) == 3816);

// ---- Menu (kind 20) -------------------------------------------------------------------------

inline constexpr std::size_t kMenuEntryCount = 20;

// An entry of a menu; its type (lType) decides what the area at 116 holds.
struct MenuEntry {
    LONG lType;
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;
    char achText[100];
    union {
        struct {                    // type 1
            LONG lValue;
            char achText1[65];
            char achText2[67];
        } type1;
        char achText100[100];       // type 2
        char achText65[65];         // type 3
        BYTE raw[136];
    } area;
};
static_assert(sizeof(MenuEntry) == 252);
static_assert(offsetof(MenuEntry, achText) == 16);
static_assert(offsetof(MenuEntry, area.type1.lValue) == 116);
static_assert(offsetof(MenuEntry, area.type1.achText1) == 120);
static_assert(offsetof(MenuEntry, area.type1.achText2) == 185);
static_assert(offsetof(MenuEntry, area.achText100) == 116);

struct MenuCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lValue;
    char achDescription[257];   // lines
    char achName[65];
    BYTE pad1[2];
    LONG lEntryCount;           // entries read into entries
    MenuEntry entries[kMenuEntryCount];
};
static_assert(sizeof(MenuCfg) == 5872);
static_assert(offsetof(MenuCfg, lValue) == 500);
static_assert(offsetof(MenuCfg, achDescription) == 504);
static_assert(offsetof(MenuCfg, achName) == 761);
static_assert(offsetof(MenuCfg, lEntryCount) == 828);
static_assert(offsetof(MenuCfg, entries) == 832);

// ---- Client configuration (kind 21) ----------------------------------------------------------

inline constexpr std::size_t kClientOptionCount = 3;
inline constexpr std::size_t kClientTextCount = 25;
inline constexpr std::size_t kClientNameCount = 20;
inline constexpr std::size_t kClientToolCount = 20;
inline constexpr std::size_t kClientExtraToolCount = 4;

// An option with a text: bits 0 and 1 of the word (bit 2 of the first
// option's word is a setting of its own).
struct ClientOptionEntry {
    DWORD dwFlags;
    char achText[256];
};
static_assert(sizeof(ClientOptionEntry) == 260);

// A text of a 25-text list; the rest of the element is not stored.
struct ClientTextEntry {
    char achText[65];
    BYTE reserved[7];
};
static_assert(sizeof(ClientTextEntry) == 72);

struct ClientCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];                           // lines
    BYTE pad1[3];
    DWORD dwFlags;                                      // bits 0 to 3
    char achText40[65];
    char achText41[65];
    char achText42[65];
    char achText47[65];
    char achText48[65];
    char achText45[65];
    char achText46[65];
    char achText43[65];
    char achText44[65];
    BYTE pad2[3];
    DWORD dwFlags2;                                     // bit 0
    LONG lValue1;
    ClientOptionEntry options[kClientOptionCount];
    DWORD dwFlags3;                                     // bits 0-1, 2-4, 5-6, 7-8
    BYTE reserved1[4];
    char achText148[65];                                // library type 3
    char achText149[65];                                // library type 3
    BYTE pad3[2];
    char achText80[65];
    BYTE pad4[3];
    LONG lText81Count;                                  // texts read into texts81
    ClientTextEntry texts81[kClientTextCount];
    char achText90[65];
    BYTE pad5[3];
    ClientTextEntry texts91[kClientTextCount];
    DWORD dwFlags4;                                     // bits 0 to 5
    LONG lValue2;
    LONG lValue3;
    LONG lValue4;
    DWORD dwFlags5;                                     // bits 0 and 1
    ClientNameEntry names[kClientNameCount];
    ClientToolEntry tools[kClientToolCount];
    ClientToolEntry mainTool;                           // must be set to store the record
    ClientToolEntry extraTools[kClientExtraToolCount];
    DWORD dwFlags6;                                     // bit 0
    BYTE reserved2[4];
    LONG lValue5;
    char achText302[65];
    char achText303[65];
    char achText301[65];
    char achText304[65];
};
static_assert(sizeof(ClientCfg) == 21452);
static_assert(offsetof(ClientCfg, achDescription) == 500);
static_assert(offsetof(ClientCfg, dwFlags) == 760);
static_assert(offsetof(ClientCfg, achText40) == 764);
static_assert(offsetof(ClientCfg, achText41) == 829);
static_assert(offsetof(ClientCfg, achText42) == 894);
static_assert(offsetof(ClientCfg, achText47) == 959);
static_assert(offsetof(ClientCfg, achText48) == 1024);
static_assert(offsetof(ClientCfg, achText45) == 1089);
static_assert(offsetof(ClientCfg, achText46) == 1154);
static_assert(offsetof(ClientCfg, achText43) == 1219);
static_assert(offsetof(ClientCfg, achText44) == 1284);
static_assert(offsetof(ClientCfg, dwFlags2) == 1352);
static_assert(offsetof(ClientCfg, lValue1) == 1356);
static_assert(offsetof(ClientCfg, options) == 1360);
static_assert(offsetof(ClientCfg, dwFlags3) == 2140);
static_assert(offsetof(ClientCfg, achText148) == 2148);
static_assert(offsetof(ClientCfg, achText149) == 2213);
static_assert(offsetof(ClientCfg, achText80) == 2280);
static_assert(offsetof(ClientCfg, lText81Count) == 2348);
static_assert(offsetof(ClientCfg, texts81) == 2352);
static_assert(offsetof(ClientCfg, achText90) == 4152);
static_assert(offsetof(ClientCfg, texts91) == 4220);
static_assert(offsetof(ClientCfg, dwFlags4) == 6020);
static_assert(offsetof(ClientCfg, lValue2) == 6024);
static_assert(offsetof(ClientCfg, lValue3) == 6028);
static_assert(offsetof(ClientCfg, lValue4) == 6032);
static_assert(offsetof(ClientCfg, dwFlags5) == 6036);
static_assert(offsetof(ClientCfg, names) == 6040);
static_assert(offsetof(ClientCfg, tools) == 7480);
static_assert(offsetof(ClientCfg, mainTool) == 18440);
static_assert(offsetof(ClientCfg, extraTools) == 18988);
static_assert(offsetof(ClientCfg, dwFlags6) == 21180);
static_assert(offsetof(ClientCfg, lValue5) == 21188);
static_assert(offsetof(ClientCfg, achText302) == 21192);
static_assert(offsetof(ClientCfg, achText303) == 21257);
static_assert(offsetof(ClientCfg, achText301) == 21322);
static_assert(offsetof(ClientCfg, achText304) == 21387);

// ---- Application integration configuration (kind 33) ---------------------------------------

// Application types (bits 0-3 of AppIntegrationCfg::dwType), each with its
// own layout of the area from 504.
inline constexpr std::size_t kAppIntLinkCount = 7;
inline constexpr std::size_t kAppIntManyLinkCount = 70;
inline constexpr std::size_t kAppIntSettingsBCount = 7;
inline constexpr std::size_t kAppIntSettingsACount = 10;
inline constexpr std::size_t kAppIntSettingsCCount = 7;
inline constexpr std::size_t kAppIntSettingsDCount = 10;

// Types 2 and 3.
struct AppIntDocuments {
    DWORD dwFlags1;          // bits 0-3
    DWORD dwFlags2;          // bits 0-3
    LONG lValue;
    char achText[257];
};
// Types 4, 5 and 6.
struct AppIntLinked {
    DWORD dwFlags1;          // bits 0-1
    LONG lValue1;
    LONG lValue2;
    DWORD dwFlags2;          // bits 0-4 (bit 4: type 4 only)
    LONG lValue3;
    char achText[257];
    BYTE pad1[3];
    LONG lValue4;
    AppLinkEntry links[kAppIntLinkCount];
};
// Type 7.
struct AppIntManyLinks {
    DWORD dwFlags1;          // bits 0-3
    LONG lValue1;
    char achText[257];
    BYTE pad1[7];
    AppIntSettingsB settings[kAppIntSettingsBCount];
    BYTE reserved1[1968];
    DWORD dwFlags2;          // bits 0-2, 3-5
    LONG lValue2;
    AppLinkEntry links[kAppIntManyLinkCount];
    BYTE reserved2[4];
    LONG lValue3;
    LONG lValue4;
};
// Types 8 and 9.
struct AppIntSimple {
    BYTE reserved1[4];
    DWORD dwFlags;           // bits 0-2
    LONG lValue;
};
// Type 10.
struct AppIntSettingsSet {
    DWORD dwFlags1;          // bits 0-2, 3-5
    BYTE reserved1[4];
    AppIntSettingsA settingsA[kAppIntSettingsACount];
    DWORD dwFlags2;          // bit 0
    char achText[257];
    BYTE pad1[7];
    AppIntSettingsC settingsC[kAppIntSettingsCCount];
    BYTE reserved2[4];
    AppIntSettingsD settingsD[kAppIntSettingsDCount];
};

union AppIntArea {
    AppIntDocuments documents;
    AppIntLinked linked;
    AppIntManyLinks many;
    AppIntSimple simple;
    AppIntSettingsSet settings;
    BYTE raw[25664];
};
static_assert(sizeof(AppIntArea) == 25664);

struct AppIntegrationCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwType;                 // bits 0-3: the application type
    AppIntArea area;
    char achDescription[257];     // lines
    BYTE pad1[3];
};
static_assert(sizeof(AppIntegrationCfg) == 26428);
static_assert(offsetof(AppIntegrationCfg, dwType) == 500);
static_assert(offsetof(AppIntegrationCfg, area.documents.dwFlags2) == 508);
static_assert(offsetof(AppIntegrationCfg, area.documents.lValue) == 512);
static_assert(offsetof(AppIntegrationCfg, area.documents.achText) == 516);
static_assert(offsetof(AppIntegrationCfg, area.linked.lValue1) == 508);
static_assert(offsetof(AppIntegrationCfg, area.linked.lValue2) == 512);
static_assert(offsetof(AppIntegrationCfg, area.linked.dwFlags2) == 516);
static_assert(offsetof(AppIntegrationCfg, area.linked.lValue3) == 520);
static_assert(offsetof(AppIntegrationCfg, area.linked.achText) == 524);
static_assert(offsetof(AppIntegrationCfg, area.linked.lValue4) == 784);
static_assert(offsetof(AppIntegrationCfg, area.linked.links) == 788);
static_assert(offsetof(AppIntegrationCfg, area.many.lValue1) == 508);
static_assert(offsetof(AppIntegrationCfg, area.many.achText) == 512);
static_assert(offsetof(AppIntegrationCfg, area.many.settings) == 776);
static_assert(offsetof(AppIntegrationCfg, area.many.dwFlags2) == 7336);
static_assert(offsetof(AppIntegrationCfg, area.many.lValue2) == 7340);
static_assert(offsetof(AppIntegrationCfg, area.many.links) == 7344);
static_assert(offsetof(AppIntegrationCfg, area.many.lValue3) == 17708);
static_assert(offsetof(AppIntegrationCfg, area.many.lValue4) == 17712);
static_assert(offsetof(AppIntegrationCfg, area.simple.dwFlags) == 508);
static_assert(offsetof(AppIntegrationCfg, area.simple.lValue) == 512);
static_assert(offsetof(AppIntegrationCfg, area.settings.settingsA) == 512);
static_assert(offsetof(AppIntegrationCfg, area.settings.dwFlags2) == 7072);
static_assert(offsetof(AppIntegrationCfg, area.settings.achText) == 7076);
static_assert(offsetof(AppIntegrationCfg, area.settings.settingsC) == 7340);
static_assert(offsetof(AppIntegrationCfg, area.settings.settingsD) == 7848);
static_assert(offsetof(AppIntegrationCfg, achDescription) == 26168);

// ---- Document template configuration (kind 34) ---------------------------------------------

inline constexpr std::size_t kDocTemplatePairCount = 60;

struct DocTemplatePair {
    char achFirst[257];
    char achSecond[257];
};
static_assert(sizeof(DocTemplatePair) == 514);

struct DocTemplateCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];                   // lines
    BYTE pad1[7];
    DocTemplatePair pairs[kDocTemplatePairCount];
    StepEntry steps[kStepEntryCount];
    GroupEntry groups[kGroupEntryCount];
    FolderId folder;                            // library type 1
    char achText[261];                          // library type 1
    BYTE pad2[3];
};
static_assert(sizeof(DocTemplateCfg) == 94996);
static_assert(offsetof(DocTemplateCfg, achDescription) == 500);
static_assert(offsetof(DocTemplateCfg, pairs) == 764);
static_assert(offsetof(DocTemplateCfg, steps) == 31604);
static_assert(offsetof(DocTemplateCfg, groups) == 34324);
static_assert(offsetof(DocTemplateCfg, folder) == 94244);
static_assert(offsetof(DocTemplateCfg, achText) == 94732);
