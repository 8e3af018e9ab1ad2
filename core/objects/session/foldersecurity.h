// core/objects/session/foldersecurity.h — the desktop folder security filter.
//
// The filter decides which cached folders the desktop shows the user and at
// what access level. It is advisory only: the rules it reads come from the
// client's cache and from the library's folder access entries, and the
// library decides on every command whether the user may act on a folder.
// A folder kept or dropped here grants or denies nothing on the server.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"

// The access level of a desktop folder record: bits 2 to 4 of its word at 488.
inline constexpr DWORD kDesktopFolderLevelShift = 2;
inline constexpr DWORD kDesktopFolderLevelMask = 0x7u << kDesktopFolderLevelShift;
// The default access level of a folder: bits 1 to 3 of its folder id's flags.
inline constexpr DWORD kFolderIdLevelShift = 1;
inline constexpr DWORD kFolderIdLevelMask = 0x7u << kFolderIdLevelShift;

// Bit 0 of a desktop folder record's word at 488: lSubfolders was counted.
inline constexpr DWORD kDesktopFolderCounted = 1u << 0;

// The part of a cache folder record that the desktop shows, 828 bytes. The
// library's folder list, the cache and the desktop's and designer's trees
// all read and write its fields here, so that the count a server stores is
// the count a tree reads.
struct DesktopFolder {
    FolderId folder;
    DWORD dwAccess;              // 488: kDesktopFolderCounted, kDesktopFolderLevel… bits
    char achListName[65];        // 492: the name of the folder's own list in the cache
    char achDescription[257];    // 557
    BYTE pad[2];
    LONG lSubfolders;            // 816: its folders, when kDesktopFolderCounted
    BYTE reserved[8];
};
static_assert(sizeof(DesktopFolder) == 828);
static_assert(offsetof(DesktopFolder, dwAccess) == 488);
static_assert(offsetof(DesktopFolder, achListName) == 492);
static_assert(offsetof(DesktopFolder, achDescription) == 557);
static_assert(offsetof(DesktopFolder, lSubfolders) == 816);

inline constexpr DWORD kCacheFolderMaxAccessEntries = 40;
inline constexpr BYTE kCacheFolderAskLibrary = 0x1;   // the library holds access entries of the folder

// A folder as the cache keeps it, 6276 bytes.
struct CacheFolder {
    DesktopFolder desktop;
    BYTE bFlags;                                            // 828: kCacheFolderAskLibrary
    BYTE pad[3];
    DWORD dwAccessCount;                                    // 832: at most 40
    AccessEntry aAccess[kCacheFolderMaxAccessEntries];      // 836
};
static_assert(sizeof(CacheFolder) == 6276);
static_assert(offsetof(CacheFolder, bFlags) == 828);
static_assert(offsetof(CacheFolder, dwAccessCount) == 832);
static_assert(offsetof(CacheFolder, aAccess) == 836);

// A folder access entry as the library answers it: the header names a user
// (kind 31) or a group (kind 30), then its level.
struct FolderAccessEntry {
    DmObjHeader hdr;
    LONG lLevel;
};
static_assert(sizeof(FolderAccessEntry) == 428);
static_assert(offsetof(FolderAccessEntry, lLevel) == 424);

// A folder access list read for one call, freed when it goes.
struct FolderAccessEntries {
    utlVyxList list{};
    FolderAccessEntries() = default;
    FolderAccessEntries(const FolderAccessEntries&) = delete;
    FolderAccessEntries& operator=(const FolderAccessEntries&) = delete;
    ~FolderAccessEntries() { vyxdmobj_FolderAccessListFree(&list); }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list, sizeof(FolderAccessEntry)); }
    const FolderAccessEntry* at(DWORD i) const
    {
        return static_cast<const FolderAccessEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(FolderAccessEntry)));
    }
};

// Gives each cache folder the user's access level (stored in the cache
// record's word at 488) and puts the desktop part of every folder whose
// level is at least minimumLevel into folders, a new list. Folders that ask
// the library for their entries are looked up through the driver, or without
// one through a driver that QanLibMg makes for this call; a library that
// cannot be reached leaves the level of the folder's own entries. S_OK;
// E_FAIL for a null list, cache list or session, E_OUTOFMEMORY.
QAN_EXPORT_C HRESULT vyxdmobj_DesktopFolderApplySecurity(utlVyxList* folders, const utlVyxList* cached,
                                                         LONG minimumLevel, const LibSession* session,
                                                         IVyxDmsLibrary* driver);
