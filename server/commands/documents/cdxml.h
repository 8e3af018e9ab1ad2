// server/commands/documents/cdxml.h — the routines of the XML import and of
// the commands that serve the client with files and data that are not
// documents of their own (plug-in and product downloads, support files, view
// rows, saved searches), besides their handlers of the switch (cdtws.h).
#pragma once

#include "server/commands/documents/checkin.h"

#include "server/commands/utilities/cduts.h"

#include "core/util/filedir.h"

// ---- XML import (68) -------------------------------------------------------------------------

// Import modes (second word of the argument area).
inline constexpr LONG kXmlImportAdd = 1;
inline constexpr LONG kXmlImportNewVersion = 2;
inline constexpr LONG kXmlImportUpdateData = 3;
// An import mode the library does not know.
inline constexpr HRESULT kXmlImportUnknownMode = plat::hresult(0x8004530B);

// Stores one imported document by the command's mode; the transfer is
// released and its slot cleared whatever the outcome.
HRESULT vyxcdtws_documentXMLProcessImport(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);

// ---- downloads (229, 234) ----------------------------------------------------------------

// The files of the plug-in configuration, or the module files of the
// installed product, that the client names in the command's
// compound-document set, handed back in a download transfer.
HRESULT vyxcdtws_pluginCfgDownload(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_pluginProductDownload(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);

// ---- search documents views (210, 235) ---------------------------------------------------

// The search documents view (6656 bytes): it travels inside search records
// and document commands, so its offsets are fixed.
inline constexpr std::size_t kSearchViewSize = 6656;
inline constexpr std::size_t kSearchViewNameSize = 65;
inline constexpr std::size_t kSearchViewName = 260;                 // char[65]
inline constexpr std::size_t kSearchViewSettings = 328;             // 20 bytes
inline constexpr std::size_t kSearchViewSettingsSize = 20;
inline constexpr std::size_t kSearchViewPropertyList = 348;         // count, 40 names of 65 characters
inline constexpr std::size_t kSearchViewPropertyListSize = 2604;
inline constexpr std::size_t kSearchViewDisplayList = 2952;         // count, 80-byte entries
inline constexpr std::size_t kSearchViewDisplayListSize = 3336;
inline constexpr std::size_t kSearchViewMoreSettings = 6288;        // 364 bytes
inline constexpr std::size_t kSearchViewMoreSettingsSize = 364;
inline constexpr std::size_t kSearchViewTotalWidth = 6652;          // LONG
inline constexpr DWORD kViewPropertyCount = 40;
static_assert(kSearchViewPropertyList + kSearchViewPropertyListSize == kSearchViewDisplayList);
static_assert(kSearchViewDisplayList + kSearchViewDisplayListSize == kSearchViewMoreSettings);
static_assert(kSearchViewMoreSettings + kSearchViewMoreSettingsSize == kSearchViewTotalWidth);

// A display property entry (80 bytes): name or display name, display width,
// the 3-bit option and (library type 3) the data type.
inline constexpr std::size_t kDisplayPropertySize = 80;
inline constexpr std::size_t kDisplayPropertyWidth = 68;      // LONG
inline constexpr std::size_t kDisplayPropertyOption = 72;     // DWORD, bits 0-2
inline constexpr std::size_t kDisplayPropertyDataType = 76;   // DWORD, 8 bits
inline constexpr DWORD kDisplayPropertyCount = (kSearchViewDisplayListSize - 4) / kDisplayPropertySize;

// Where a view configuration keeps what a search view takes from it.
inline constexpr std::size_t kViewCfgSettings = 824;          // 20 bytes
inline constexpr std::size_t kViewCfgPropertyList = 844;      // 2604 bytes
inline constexpr std::size_t kViewCfgMoreSettings = 3448;     // 364 bytes

// Fills a search view (kSearchViewSize bytes) from a view configuration
// (kind 19): the library's class, state, compound-status and fourth property
// names, the view's name, settings and property list, and the display
// properties with their total width. 0 or the failure of the display
// properties.
HRESULT vyxcdtws_getSearchViewGetFromViewCfg(BYTE* view, const DmObj* viewCfg, IVyxDmsLibrary* driver);
// The display property list (kSearchViewDisplayListSize bytes) of a view's
// property names (a count, then names of 65 characters): each name's
// definition gives its display name, width, option and data type. 0, or
// E_FAIL when the definitions cannot be read.
HRESULT vyxcdtws_getDisplayPropertiesFromViewProperties(BYTE* displayList, const BYTE* viewProperties,
                                                        IVyxDmsLibrary* driver);
