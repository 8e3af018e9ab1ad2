// core/objects/records/wfpublishrecords.h — records of the workflow map (the drawing
// of a lifecycle as states and routes, also copied into document history
// files) and of the publish configuration with the entries of its publish
// configuration file.
//
// Stored, cached and sent byte for byte, so every offset is fixed; bytes whose
// use is not known here are kept as reserved.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/docid.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/entryrecords.h"

#include <cstddef>

// ---- Workflow map (kind 27) ---------------------------------------------------

// Bits of WFMapCfg::dwOptions: bit 0 compress events (the history file's
// CompressEvents); bits 1 to 6 what users may change in the maps of the
// class's documents, and whom the map counts as their authors.
inline constexpr DWORD kWFMapCompressEvents = 1u << 0;
inline constexpr DWORD kWFMapDocumentChanges = 1u << 1;
inline constexpr DWORD kWFMapRouteChanges = 1u << 2;
inline constexpr DWORD kWFMapParticipantChanges = 1u << 3;
inline constexpr DWORD kWFMapDocumentAuthors = 1u << 4;
inline constexpr DWORD kWFMapCreatorIsAuthor = 1u << 5;
inline constexpr DWORD kWFMapClassAuthors = 1u << 6;
// The compress time a new map or history file gets: 90 days, in seconds.
inline constexpr LONG kWFMapDefaultCompressTime = 7776000;

struct WFMapAuthor {
    char achName[65];
    BYTE pad[3];
    LONG lObjType;
};
static_assert(sizeof(WFMapAuthor) == 72);
static_assert(offsetof(WFMapAuthor, lObjType) == 68);

inline constexpr std::size_t kWFMapAuthorCount = 15;

struct WFMapCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    BYTE reserved1[4];
    LONG lHighlightTextColor;
    LONG lHighlightRouteColor;
    LONG lHighlightRouteStyle;
    LONG lHighlightRouteWidth;
    WFMapAuthor authors[kWFMapAuthorCount];
    DWORD dwOptions;          // kWFMapCompressEvents, bits 1-6
    LONG lCompressTime;       // seconds
    utlVyxList states;        // WorkflowState, owned by the record
    utlVyxList routes;        // WorkflowRoute, owned by the record
};
static_assert(sizeof(WFMapCfg) == 1624);
static_assert(offsetof(WFMapCfg, lHighlightTextColor) == 504);
static_assert(offsetof(WFMapCfg, lHighlightRouteColor) == 508);
static_assert(offsetof(WFMapCfg, lHighlightRouteStyle) == 512);
static_assert(offsetof(WFMapCfg, lHighlightRouteWidth) == 516);
static_assert(offsetof(WFMapCfg, authors) == 520);
static_assert(offsetof(WFMapCfg, dwOptions) == 1600);
static_assert(offsetof(WFMapCfg, lCompressTime) == 1604);
static_assert(offsetof(WFMapCfg, states) == 1608);
static_assert(offsetof(WFMapCfg, routes) == 1616);

// ---- Publish configuration (kind 51) -----------------------------------------------

inline constexpr std::size_t kPublishTextListCount = 3;
// The source type (bits 0-3 of PublishCfg::dwSource) whose stored form
// carries the keyed text.
inline constexpr DWORD kPublishSourceKeyed = 4;

struct PublishCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags500;                               // bits 0-3, bit 4, bit 5
    DWORD dwFlags504;                               // bits 0-2, bit 3, bits 4-7, bits 8-10
    LONG lValue346;
    LONG lValue348;
    LONG lValue349;
    LONG lValue350;
    char aachList360[kPublishTextListCount][65];
    char aachList361[kPublishTextListCount][65];
    char aachList362[kPublishTextListCount][65];
    char aachList363[kPublishTextListCount][65];
    DWORD dwFlags1304;                              // bit 0, bit 1
    char achText372[261];
    BYTE pad1[3];
    LONG lValue373;
    DWORD dwFlags1576;                              // bit 0, bits 1-3, bits 4-5, bit 6
    char achText384[261];
    char achText385[65];
    BYTE pad2[2];
    // The entries live in the publish configuration file; the stored form
    // carries their counts only.
    utlVyxList documents;                           // PublishDocEntry
    utlVyxList searches;                            // PublishDocEntry
    utlVyxList folders;                             // PublishFolderEntry
    utlVyxList newDocuments;                        // PublishNewDocSetting
    DWORD dwSource;                                 // bits 0-3 source type, bits 4-7, bit 8
    char achDescription[257];
    BYTE pad3[3];
    // Values of this installation, kept in the stored form's fixed places.
    DWORD dwLocal;                                  // bits 0-2, bits 3-6
    LONG lLocal2208;
    LONG lLocal2212;
    char achLocalText2216[65];
    char achLocalText2281[256];
    BYTE pad4[3];
    LONG lLocal2540;
};
static_assert(sizeof(PublishCfg) == 2544);
static_assert(offsetof(PublishCfg, dwFlags500) == 500);
static_assert(offsetof(PublishCfg, dwFlags504) == 504);
static_assert(offsetof(PublishCfg, lValue346) == 508);
static_assert(offsetof(PublishCfg, lValue348) == 512);
static_assert(offsetof(PublishCfg, lValue350) == 520);
static_assert(offsetof(PublishCfg, aachList360) == 524);
static_assert(offsetof(PublishCfg, aachList361) == 719);
static_assert(offsetof(PublishCfg, aachList362) == 914);
static_assert(offsetof(PublishCfg, aachList363) == 1109);
static_assert(offsetof(PublishCfg, dwFlags1304) == 1304);
static_assert(offsetof(PublishCfg, achText372) == 1308);
static_assert(offsetof(PublishCfg, lValue373) == 1572);
static_assert(offsetof(PublishCfg, dwFlags1576) == 1576);
static_assert(offsetof(PublishCfg, achText384) == 1580);
static_assert(offsetof(PublishCfg, achText385) == 1841);
static_assert(offsetof(PublishCfg, documents) == 1908);
static_assert(offsetof(PublishCfg, searches) == 1916);
static_assert(offsetof(PublishCfg, folders) == 1924);
static_assert(offsetof(PublishCfg, newDocuments) == 1932);
static_assert(offsetof(PublishCfg, dwSource) == 1940);
static_assert(offsetof(PublishCfg, achDescription) == 1944);
static_assert(offsetof(PublishCfg, dwLocal) == 2204);
static_assert(offsetof(PublishCfg, lLocal2208) == 2208);
static_assert(offsetof(PublishCfg, lLocal2212) == 2212);
static_assert(offsetof(PublishCfg, achLocalText2216) == 2216);
static_assert(offsetof(PublishCfg, achLocalText2281) == 2281);
static_assert(offsetof(PublishCfg, lLocal2540) == 2540);

// A document or a search to publish: the document (of a search, the stored
// search) and what to do with it.
struct PublishDocEntry {
    DocId document;
    PublishSettings settings;
};
static_assert(sizeof(PublishDocEntry) == 932);
static_assert(offsetof(PublishDocEntry, settings) == 640);

inline constexpr std::size_t kPublishFolderPathCount = 15;

// A folder to publish. Bytes 488 to 8379 are the folder's link record (kind
// 57): its header and common block, its text and the path from the top.
struct PublishFolderEntry {
    FolderId folder;
    DmObjHeader linkHdr;
    DmObjCfgBlock linkCfg;
    char achLinkText[65];
    BYTE pad1[3];
    LONG lPathCount;                                // at most kPublishFolderPathCount
    FolderId path[kPublishFolderPathCount];
    PublishSettings settings;
    DWORD dwFlags;                                  // bit 0
};
static_assert(sizeof(PublishFolderEntry) == 8676);
static_assert(offsetof(PublishFolderEntry, linkHdr) == 488);
static_assert(offsetof(PublishFolderEntry, achLinkText) == 988);
static_assert(offsetof(PublishFolderEntry, lPathCount) == 1056);
static_assert(offsetof(PublishFolderEntry, path) == 1060);
static_assert(offsetof(PublishFolderEntry, settings) == 8380);
static_assert(offsetof(PublishFolderEntry, dwFlags) == 8672);

// What publishing does with a new document.
struct PublishNewDocSetting {
    char achText426[261];
    char achText427[261];
    char achText428[257];
    char achText430[65];
    char achText429[8];
    PublishSettings settings;
    DWORD dwFlags;      // bits 0-2, 3-4, bit 5, bit 6, bits 7-8, bit 9
};
static_assert(sizeof(PublishNewDocSetting) == 1148);
static_assert(offsetof(PublishNewDocSetting, achText427) == 261);
static_assert(offsetof(PublishNewDocSetting, achText428) == 522);
static_assert(offsetof(PublishNewDocSetting, achText430) == 779);
static_assert(offsetof(PublishNewDocSetting, achText429) == 844);
static_assert(offsetof(PublishNewDocSetting, settings) == 852);
static_assert(offsetof(PublishNewDocSetting, dwFlags) == 1144);

// ---- Publish state (the publish state file) ---------------------------------------

// How far a publishing service got with one document, search or folder. The
// four values are the service's own; the refresh of a configuration's entries
// copies the third and fourth. The record's 273 bytes take 276 with the
// alignment of its values; the records holding it leave room for that.
struct PublishState {
    DWORD dwValue0;
    DWORD dwValue4;
    DWORD dwValue8;
    DWORD dwValue12;
    char achText[257];
};
static_assert(offsetof(PublishState, achText) == 16);
static_assert(sizeof(PublishState) == 276);

// A document (or the stored search of a search entry) with its state.
struct PublishDocState {
    DocId document;
    PublishState state;
};
static_assert(sizeof(PublishDocState) == 916);
static_assert(offsetof(PublishDocState, state) == 640);

// A folder, its link record (the path from the top) and its state.
struct PublishFolderState {
    FolderId folder;
    FolderLink link;
    PublishState state;
};
static_assert(sizeof(PublishFolderState) == 8656);
static_assert(offsetof(PublishFolderState, link) == 488);
static_assert(offsetof(PublishFolderState, state) == 8380);
