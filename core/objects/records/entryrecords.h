// core/objects/records/entryrecords.h — the records that configuration kinds hold in
// lists and arrays and write as entries inside keyed-text values (steps,
// groups, properties, application settings, client entries, workflow states
// and routes, publish settings). Layouts are fixed: they are part of the kind
// records, cache files and history files.
#pragma once

#include "platform/types.h"

#include <cstddef>

// A step: name, text and three small numbers.
struct StepEntry {
    char achName[65];
    char achText[67];
    DWORD dwFlags;   // bits 0-2, bits 3-5, bits 6-10
};
static_assert(sizeof(StepEntry) == 136);
static_assert(offsetof(StepEntry, achText) == 65);
static_assert(offsetof(StepEntry, dwFlags) == 132);

inline constexpr std::size_t kStepEntryCount = 20;
inline constexpr std::size_t kGroupEntryCount = 20;

// A group of steps; only groups of type 2 carry their steps in keyed text.
struct GroupEntry {
    DWORD dwFlags;   // bits 0-3 the group type, bit 4 a flag
    BYTE reserved[4];
    StepEntry steps[kStepEntryCount];
    char achId[11];
    char achText[256];
    BYTE pad;
};
static_assert(sizeof(GroupEntry) == 2996);
static_assert(offsetof(GroupEntry, steps) == 8);
static_assert(offsetof(GroupEntry, achId) == 2728);
static_assert(offsetof(GroupEntry, achText) == 2739);

// A property entry of action and search configurations. What the area at 116
// holds depends on the property type (see the offsets below).
struct PropertyEntry {
    LONG lType;           // 1 to 10
    LONG lNumber;
    DWORD dwFlags;        // bit 0, bit 1, bits 2-5, bit 6
    LONG lNumber2;
    char achName[33];
    char achText[67];
    BYTE area[296];
    LONG lNumber3;        // type 7
};
static_assert(sizeof(PropertyEntry) == 416);
static_assert(offsetof(PropertyEntry, achName) == 16);
static_assert(offsetof(PropertyEntry, achText) == 49);
static_assert(offsetof(PropertyEntry, area) == 116);
static_assert(offsetof(PropertyEntry, lNumber3) == 412);

// Places in a property entry, by type: types 2, 5 and 8 keep two numbers and
// a text; types 6, 7 and 10 keep texts.
inline constexpr std::size_t kPropertyValue = 116;       // 32-bit, types 2, 5, 8
inline constexpr std::size_t kPropertyValue2 = 120;      // 32-bit, types 2, 5, 8
inline constexpr std::size_t kPropertyValueText = 124;   // char[25], types 2, 5, 8
inline constexpr std::size_t kPropertyText116 = 116;     // char[33]
inline constexpr std::size_t kPropertyText149 = 149;     // char[65]
inline constexpr std::size_t kPropertyText214 = 214;     // char[33]
inline constexpr std::size_t kPropertyText247 = 247;     // char[65]
inline constexpr std::size_t kPropertyText312 = 312;     // char[33]
inline constexpr std::size_t kPropertyText345 = 345;     // char[65]

// Application integration settings written as sub-tag lists. A and B share
// one layout (B uses the sub-tags of A minus 280 and has no 916 to 920).
struct AppIntSettingsA {
    DWORD dwFlags;    // sub-tag bit fields
    DWORD dwFlags2;   // bits 0-1
    char achText1[65];
    char achText2[257];
    BYTE pad1[2];
    char achText3[257];
    char achText4[65];
    BYTE pad2[2];
};
static_assert(sizeof(AppIntSettingsA) == 656);
static_assert(offsetof(AppIntSettingsA, achText1) == 8);
static_assert(offsetof(AppIntSettingsA, achText2) == 73);
static_assert(offsetof(AppIntSettingsA, achText3) == 332);
static_assert(offsetof(AppIntSettingsA, achText4) == 589);
using AppIntSettingsB = AppIntSettingsA;

struct AppIntSettingsC {
    DWORD dwFlags;   // bits 0-3
    char achName[65];
    BYTE pad[3];
};
static_assert(sizeof(AppIntSettingsC) == 72);

struct AppIntSettingsD {
    char achText1[257];
    char achText2[257];
    char achText3[257];
    char achText4[512];
    BYTE pad1;
    DWORD dwFlags1;   // at 1284: bits 0-1
    DWORD dwFlags2;   // at 1288: six 2-bit fields and bits 12 to 15
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;
    LONG lValue4;
    DWORD dwFlags3;   // at 1308: bits 0-7
    char achText5[257];
    char achText6[257];
    BYTE pad2[2];
    DWORD dwFlags4;   // at 1828: bits 0-3
};
static_assert(sizeof(AppIntSettingsD) == 1832);
static_assert(offsetof(AppIntSettingsD, achText4) == 771);
static_assert(offsetof(AppIntSettingsD, dwFlags1) == 1284);
static_assert(offsetof(AppIntSettingsD, dwFlags2) == 1288);
static_assert(offsetof(AppIntSettingsD, lValue1) == 1292);
static_assert(offsetof(AppIntSettingsD, dwFlags3) == 1308);
static_assert(offsetof(AppIntSettingsD, achText5) == 1312);
static_assert(offsetof(AppIntSettingsD, achText6) == 1569);
static_assert(offsetof(AppIntSettingsD, dwFlags4) == 1828);

// A link of an application integration: the link type is the value at 0.
struct AppLinkEntry {
    LONG lType;
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;   // link types 4 to 7 only
    char achText1[65];
    char achText2[65];
    BYTE pad[2];
};
static_assert(sizeof(AppLinkEntry) == 148);
static_assert(offsetof(AppLinkEntry, achText1) == 16);
static_assert(offsetof(AppLinkEntry, achText2) == 81);

// A profile update entry; which fields it carries depends on the update type.
struct ProfileUpdateEntry {
    DWORD dwFlags;    // bits 0-2, bits 3-5
    DWORD dwFlags2;   // bits 0-2, 3-5, 6-8 (bit 0 alone for types 2 and 3)
    char achText1[65];
    char achText2[65];
    char achText3[65];
    BYTE pad;
};
static_assert(sizeof(ProfileUpdateEntry) == 204);
static_assert(offsetof(ProfileUpdateEntry, achText1) == 8);
static_assert(offsetof(ProfileUpdateEntry, achText2) == 73);
static_assert(offsetof(ProfileUpdateEntry, achText3) == 138);

// Client configuration: a named value and a tool.
struct ClientNameEntry {
    LONG lValue;
    char achName[65];
    BYTE pad[3];
};
static_assert(sizeof(ClientNameEntry) == 72);

struct ClientToolEntry {
    char achName[21];
    char achText1[261];
    char achText2[261];
    BYTE pad;
    DWORD dwFlags;   // bit 0, bits 1-3, bits 4-8
};
static_assert(sizeof(ClientToolEntry) == 548);
static_assert(offsetof(ClientToolEntry, achText1) == 21);
static_assert(offsetof(ClientToolEntry, achText2) == 282);
static_assert(offsetof(ClientToolEntry, dwFlags) == 544);

// A state of a workflow map.
struct WorkflowState {
    char achName[65];
    BYTE pad[7];
    LONG lColor;
    LONG lX;   // upper left corner
    LONG lY;
    LONG lZ;
};
static_assert(sizeof(WorkflowState) == 88);
static_assert(offsetof(WorkflowState, lColor) == 72);

struct WorkflowRole {
    char achName[65];
    BYTE pad[3];
    LONG lObjType;
    LONG lVoteAnswer;
    LONG lVoteTime;
};
static_assert(sizeof(WorkflowRole) == 80);

struct WorkflowPoint {
    LONG lX;
    LONG lY;
    LONG lZ;
};

inline constexpr std::size_t kWorkflowRoleCount = 25;
inline constexpr std::size_t kWorkflowPointCount = 4;

// A route of a workflow map: a transition (type 0) or a vote (type 1).
struct WorkflowRoute {
    DWORD dwFlags;                          // bits 0-2 type, 3-6 priority, bit 7 authentication
    WorkflowRole roles[kWorkflowRoleCount];
    char achPrompt[65];                     // vote: source state
    char achSourceState[65];                // vote: forward state
    char achDestState[65];                  // vote: forward prompt
    BYTE pad1;
    LONG lColor;
    LONG lStyle;
    LONG lWidth;
    WorkflowPoint points[kWorkflowPointCount];
    char achBackwardState[65];              // vote only, as the rest
    char achBackwardPrompt[65];
    BYTE pad2[2];
    LONG lBackwardColor;
    LONG lBackwardStyle;
    LONG lBackwardWidth;
    WorkflowPoint backwardPoints[kWorkflowPointCount];
    char achElapsedTimeState[65];
    char achCvlList[65];
    BYTE pad3[2];
    LONG lElapsedTime;
    DWORD dwVote;                           // bits 0-2 user selection, 3-5 vote type, 6-10 number of votes
};
static_assert(sizeof(WorkflowRoute) == 2592);
static_assert(offsetof(WorkflowRoute, roles) == 4);
static_assert(offsetof(WorkflowRoute, achPrompt) == 2004);
static_assert(offsetof(WorkflowRoute, achSourceState) == 2069);
static_assert(offsetof(WorkflowRoute, achDestState) == 2134);
static_assert(offsetof(WorkflowRoute, lColor) == 2200);
static_assert(offsetof(WorkflowRoute, points) == 2212);
static_assert(offsetof(WorkflowRoute, achBackwardState) == 2260);
static_assert(offsetof(WorkflowRoute, achBackwardPrompt) == 2325);
static_assert(offsetof(WorkflowRoute, lBackwardColor) == 2392);
static_assert(offsetof(WorkflowRoute, backwardPoints) == 2404);
static_assert(offsetof(WorkflowRoute, achElapsedTimeState) == 2452);
static_assert(offsetof(WorkflowRoute, achCvlList) == 2517);
static_assert(offsetof(WorkflowRoute, lElapsedTime) == 2584);
static_assert(offsetof(WorkflowRoute, dwVote) == 2588);

// What a publishing service does with a document, folder or search.
struct PublishSettings {
    DWORD dwFlags;   // bits 0-2, 3, 4-6, 7-10, 11-13, 14
    char achText[261];
    BYTE pad[3];
    LONG lValues[6];
};
static_assert(sizeof(PublishSettings) == 292);
static_assert(offsetof(PublishSettings, lValues) == 268);
