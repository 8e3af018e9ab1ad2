// server/commands/documents/searchcmd.h — the search command of QanCdTwS and
// the criteria of smart folders and saved searches.
//
// Every search a driver receives comes here through the dispatcher. The
// search record's category says where it goes: request, configuration and
// folder searches to the configuration dispatcher, document searches to the
// driver's own search, after a smart folder has been turned into the
// criteria of its saved searches and a named saved search has added its
// criteria.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

struct IVyxDmsLibrary;

// Fields of the search record read here, by offset.
inline constexpr std::size_t kSearchFolderFlags = 8764;     // DWORD, folder search: bit 0
inline constexpr std::size_t kSearchFolderKind = 8768;      // DWORD, folder search: bits 0-1, 1 = smart folder
inline constexpr std::size_t kSearchSavedSearch = 8780;     // DocId of a saved search to apply
inline constexpr std::size_t kSearchFolderPath = 9252;      // the smart folder's path, laid out as a folder link
inline constexpr std::size_t kSearchOptions = 9420;         // search options, 4884 bytes
inline constexpr std::size_t kSearchOptionsSize = 4884;
inline constexpr std::size_t kSearchClearedByCriteria = 5540;   // criteria lists and options, from 8764
inline constexpr DWORD kSearchOptionWithoutCriteria = 1u << 2;
static_assert(kSearchFolderPath + sizeof(FolderLink) == sizeof(VyxSearch));

// The body of VyxDmCmdServerVyxSearchCmd: runs the search of the record and
// writes its results into result.
HRESULT vyxcdtws_vyxSearchCmd(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver);

// A criteria search (*criteriaSearch, allocated here; free it with
// vyxdmobj_ObjectAllocFree) built from a search on a smart folder: the
// criteria of the saved searches of the path's last folder, and of its
// parents while each folder inherits.
QAN_EXPORT_C HRESULT vyxcdtws_BuildCriteriaSearchFromSmartFolderSearch(VyxSearch** criteriaSearch,
                                                                       const VyxSearch* search,
                                                                       IVyxDmsLibrary* driver);
// Appends the criteria of folder `index` of the path (its parents' first
// when it inherits) to criteria; the saved search's file is fetched into
// tempFolder. Always 0.
QAN_EXPORT_C HRESULT vyxcdtws_BuildSmartFolderCriteria(const FolderLink* path, LONG index, VyxSearch* criteria,
                                                       const char* tempFolder, IVyxDmsLibrary* driver);
// Appends the criteria of the search's named saved search and, when both
// lists were appended, takes its options. E_FAIL when no saved search is named;
// a search that carries criteria of its own (loaded from that saved search)
// is left as it is.
QAN_EXPORT_C HRESULT vyxcdtws_AppendCriteriaFromSavedSearch(VyxSearch* search, IVyxDmsLibrary* driver);
