// client/commands/vyxdoclistview.h — the document list of the desktop and of
// the client dialogs: an owner-data list view (shown by the Qt view as a
// model over these rows) whose columns come from a view configuration and
// whose rows are the items of a result set. Rows can open into trees of
// related documents, are sorted by a three-state column click that keeps
// trees together, take colours, fonts and icons from the view's rules, and
// are selected only among rows of one kind and one parent.
//
// The owner keeps a DocListViewState (zeroed), initialises it for its list
// control, forwards the control's notifications to the handlers and frees it
// with vyxdoclistview_Free.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "interfaces/clcmdexports.h"
#include "platform/export.h"
#include "platform/imagelist.h"
#include "platform/types.h"
#include "platform/window.h"

#include <cstddef>

namespace plat {
struct VirtualCell;
}

inline constexpr int kDocListMaxColumns = 40;

// One column of a list: its title and how its values are shown.
struct ViewDisplayColumn {
    char achDisplayName[65];
    BYTE pad[3];
    LONG lMaxLength;
    LONG lDataType;
    LONG lAttrType;   // repository attribute type (library type 3)
};
static_assert(sizeof(ViewDisplayColumn) == 80);

struct ViewDisplayProperties {
    DWORD dwCount;
    ViewDisplayColumn columns[kDocListMaxColumns];
    char achDateFormat[65];
    char achTimeFormat[65];
    BYTE pad[2];
};
static_assert(sizeof(ViewDisplayProperties) == 3336);
static_assert(offsetof(ViewDisplayProperties, achDateFormat) == kColumnLayoutDatePicture);
static_assert(offsetof(ViewDisplayProperties, achTimeFormat) == kColumnLayoutTimePicture);

// The properties a view lists, in order: the names its columns show.
struct ViewPropertyList {
    DWORD dwCount;
    char achNames[kDocListMaxColumns][65];
};
static_assert(sizeof(ViewPropertyList) == 2604);

// The user's sort of a list: header order, sort column and direction (0
// none, 1 ascending, 2 descending).
struct DocListViewUserSort {
    LONG alOrder[kDocListMaxColumns];
    LONG lColumn;
    LONG lDirection;
};
static_assert(sizeof(DocListViewUserSort) == 168);

// Options of a list.
inline constexpr DWORD kDocListStateImages = 0x1;
inline constexpr DWORD kDocListRelationImages = 0x2;
inline constexpr DWORD kDocListFlat = 0x4;
inline constexpr DWORD kDocListHideGroups = 0x8;

// One entry of a list's image cache: the picture of a key (a library and a
// class, component or rule's image file), loaded at most once.
inline constexpr DWORD kDocListImageLoaded = 0x1;
inline constexpr std::size_t kDocListImageKeySize = 133;
struct DocListImageCacheEntry {
    DWORD dwFlags;
    LONG lImage;                             // of the state's image list
    char achKey[kDocListImageKeySize];
    BYTE pad[3];
};
static_assert(sizeof(DocListImageCacheEntry) == 144);
static_assert(offsetof(DocListImageCacheEntry, achKey) == 8);

struct DocListViewState {
    plat::HWND hList;
    DWORD dwOptions;
    ViewDisplayProperties display;
    BYTE viewCfg[3824];                 // the view configuration record (kind ViewCfg)
    DocSearchResults results;           // the rows and items
    DocListViewUserSort userSort;
    utlVyxList imageCache;              // 144-byte entries
    plat::ImageListHandle imageList;
};
static_assert(sizeof(DocListViewState) == 10720);

// An item about to change its selection, as the owner sees it: the row, the
// new selection state, and whether Control or Shift or a mouse button is held.
struct DocListItemChanging {
    int row;
    BOOL selecting;
    BOOL extending;
};

// How a row is drawn: its formatting worked out once from the view's
// rules, and the pictures of its first column.
inline constexpr DWORD kDocListNoColour = 0xFF000000u;   // the list's own colour
inline constexpr int kDocListStateSlots = 3;
struct DocListRowFormat {
    BOOL bold;
    BOOL italic;
    BOOL colourSet;
    DWORD colour;                    // COLORREF
    int image;                       // of icons, -1 none
    DWORD background;                // COLORREF, or kDocListNoColour
    plat::ImageListHandle icons;     // the row's icon: the state's images, or the node icons
    plat::ImageListHandle states;    // the state images (13 pixels wide)
    LONG indent;                     // pixels before the icon (the box in its last 18)
    LONG box;                        // the open box: 0 none, 1 closed, 2 open
    int stateSlots;                  // slots of state images, each as wide whether drawn or not
    int stateImages[kDocListStateSlots];   // of states, -1 an empty slot
    // The dotted connector lines of a tree view (lineColour kDocListNoColour:
    // none): the row's level as shown, bit k of linesThrough where the line
    // of level k passes this row on to a later sibling, and whether the row
    // is the last child of its parent.
    LONG level;
    DWORD linesThrough;
    BOOL lastChild;
    DWORD lineColour;                // COLORREF
};
inline constexpr DWORD kDocListLineColour = 0x99A8AC;

QAN_EXPORT_C void vyxdoclistview_InitializeCtrl(plat::HWND list, BOOL multipleSelection);
QAN_EXPORT_C HRESULT vyxdoclistview_Initialize(DocListViewState* state, const char* viewName, plat::HWND list,
                                               BOOL multipleSelection, BOOL stateImages, BOOL relationImages,
                                               BOOL flat);
QAN_EXPORT_C HRESULT vyxdoclistview_LoadViewFromDesktopLib(DocListViewState* state, const char* library);
QAN_EXPORT_C HRESULT vyxdoclistview_InsertDocListColumns(DocListViewState* state);
// The columns of a view: one per property, titled and typed by the library's
// property definition of that name (compared ignoring case) or kept as
// named, with the user's date and time formats. E_FAIL when the definitions
// cannot be read.
QAN_EXPORT_C HRESULT vyxdoclistview_GetDisplayPropertiesFromViewProperties(ViewDisplayProperties* display,
                                                                           const ViewPropertyList* properties,
                                                                           plat::HWND window, BOOL showErrors,
                                                                           ClientLib* lib);
// The library's property definitions from the client cache ("viewprops" for
// library type 1); with showErrors a failure is shown.
QAN_EXPORT_C HRESULT vyxdoclistview_GetDocPropDefList(utlVyxList* definitions, plat::HWND window, BOOL showErrors,
                                                      ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdoclistview_LoadDocList(DocListViewState* state, const DocSearchResults* results,
                                                BOOL skipExisting, BOOL updateExisting, BOOL sizeColumns,
                                                BOOL matchVersion, ClientLib* lib, plat::HWND statusWindow);
QAN_EXPORT_C HRESULT vyxdoclistview_GetDocIdListResults(DocSearchResults* results, DocListViewState* state,
                                                        const utlVyxList* docIds, plat::HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdoclistview_LoadDocIdListResults(DocListViewState* state, const utlVyxList* docIds,
                                                         BOOL skipExisting, plat::HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdoclistview_RefreshDocIdListResults(DocListViewState* state, const utlVyxList* docIds,
                                                            LONG unused, BOOL matchVersion, plat::HWND parent,
                                                            ClientLib* lib);

// The text of a cell of the list (row, column as the control shows them).
QAN_EXPORT_C HRESULT vyxdoclistview_GetDispInfo(char* text, DWORD size, int row, int column,
                                                DocListViewState* state);
// The drawing of a row: its formatting, worked out at the first call.
QAN_EXPORT_C HRESULT vyxdoclistview_CustomDraw(DocListRowFormat* format, int row, DocListViewState* state);
// The look of a cell as the list's view draws it: the text, the row's
// colours and font, and in the first column the indent, box, connector
// lines, icon and state images. Every list of the module shows its cells so.
QAN_EXPORT_C void vyxdoclistview_CellLook(plat::VirtualCell* cell, int row, int column, DocListViewState* state);
// 1 to refuse the change, else 0.
QAN_EXPORT_C LONG vyxdoclistview_HandleItemChanging(DocListViewState* state, LONG maximumSelection,
                                                    const DocListItemChanging* change);
// A click at (x, y) in the list's client area; 1 when it opened or closed a row.
QAN_EXPORT_C LONG vyxdoclistview_HandleLButtonDown(DocListViewState* state, int x, int y);
QAN_EXPORT_C void vyxdoclistview_UserSortHandleColumnClick(DocListViewState* state, int column, plat::HWND window);
// The list's tip is about to show (kTipShowing): the first call narrows it
// to the room between its cell's left edge and the screen's right edge, less
// 12 pixels, and asks the tip to update itself, which tells the owner again;
// that second call sets *result to 1. Always 0.
QAN_EXPORT_C LONG vyxdoclistview_ShowToolTip(plat::HWND list, plat::LPARAM unused, plat::LRESULT* result);

// Mode 0x1 all rows, 0x2 the selected rows, 0x4 the members of a parent's
// relation groups (child types 0x4, 0x8 and 0x10 of the group rows).
QAN_EXPORT_C void vyxdoclistview_GetDocIds(utlVyxList* docIds, DocListViewState* state, LONG mode,
                                           const DocId* parent, LONG childTypes, const char* componentName);
// The same rows as result rows: items with their rows in the columns of the
// state's display properties (of a parent's relations only the document
// rows). The results given are freed first.
QAN_EXPORT_C HRESULT vyxdoclistview_GetDocIdResults(DocSearchResults* results, DocListViewState* state, LONG mode,
                                                    const DocId* parent, LONG childTypes, const char* componentName);
QAN_EXPORT_C LONG vyxdoclistview_GetCheckoutStateImageMask(LONG first, LONG second);
// Adds a ".ico" or ".bmp" support file of the library to the state's image
// list (created when missing); the image's index, or -1.
QAN_EXPORT_C LONG vyxdoclistview_LoadImage(DocListViewState* state, const char* fileName, ClientLib* lib);
