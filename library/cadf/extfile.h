// library/cadf/extfile.h — external file entries: the tree of files a
// document references, as the external file list carries it.
#pragma once

#include "core/util/vyxlist.h"
#include "platform/slot.h"
#include "platform/types.h"

#include <cstddef>

struct ExternalFileEntry {
    char fileName[261];                          // 0: without directory
    char directory[261];                         // 261: where it was found beside its parent
    char fullPath[261];                          // 522
    BYTE reserved1;
    LONG firstOccurrence;                        // 784: 1 the first time the file occurs in the tree
    LONG repeat;                                 // 788: 1 for a repeat (not extracted again)
    LONG reserved2;                              // 792
    plat::Slot<ExternalFileEntry> firstEntry;    // 796: a repeat's first occurrence
    LONG fileType;                               // 800
    utlVyxList children;                         // 804: count, 808: entries
    BYTE reserved3[640];
    char logicalName[75];                        // 1452: at most 22 characters, or "WORDMLURI"
    char description[75];                        // 1527: at most 42 characters
    WORD referenceNumber;                        // 1602: design-file attachment number
    DWORD attachmentOffset;                      // 1604: attachment element in the parent design file
    DWORD endOfDesign;                           // 1608: of this design file, once listed
    BYTE reserved4[97];
    char schemaUri[1791];                        // 1709
    LONG manageWordMlSchemas;                    // 3500
};
static_assert(sizeof(ExternalFileEntry) == 3504);
static_assert(offsetof(ExternalFileEntry, directory) == 261);
static_assert(offsetof(ExternalFileEntry, fullPath) == 522);
static_assert(offsetof(ExternalFileEntry, firstOccurrence) == 784);
static_assert(offsetof(ExternalFileEntry, repeat) == 788);
static_assert(offsetof(ExternalFileEntry, reserved2) == 792);
static_assert(offsetof(ExternalFileEntry, firstEntry) == 796);
static_assert(offsetof(ExternalFileEntry, fileType) == 800);
static_assert(offsetof(ExternalFileEntry, children) == 804);
static_assert(offsetof(ExternalFileEntry, logicalName) == 1452);
static_assert(offsetof(ExternalFileEntry, description) == 1527);
static_assert(offsetof(ExternalFileEntry, referenceNumber) == 1602);
static_assert(offsetof(ExternalFileEntry, attachmentOffset) == 1604);
static_assert(offsetof(ExternalFileEntry, endOfDesign) == 1608);
static_assert(offsetof(ExternalFileEntry, schemaUri) == 1709);
static_assert(offsetof(ExternalFileEntry, manageWordMlSchemas) == 3500);

// Marks newEntry a first occurrence, or a repeat of the entry of tree (or of
// its descendants, depth first) whose name equals the name part of fullPath
// ignoring case. A tree entry without a name gets the name part of its own
// full path on the way. The link to a first occurrence stays valid while the
// list holding it is not grown, and until vyxcadf_extFileReleaseLinks.
void vyxcadf_extFileCheckDuplicate(ExternalFileEntry* newEntry, const char* fullPath, ExternalFileEntry* tree);
// Ends every link to a first occurrence in the tree; called before the tree's
// list is freed.
void vyxcadf_extFileReleaseLinks(ExternalFileEntry* tree);
