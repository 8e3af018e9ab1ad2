// viewer/view/viewitems.h — the objects placed on the page a view shows:
// inserting an object or a note, paste, copy (of an item, of the page, or
// of the marked rectangle as a bitmap), clear, selection, hit testing, the
// tracker, opening an item and its properties.
//
// The selection is the view's selectedItem; markedItem is the item the
// mouse marked for the next command. Items are drawn over the page, under
// the annotations.
#pragma once

#include "viewer/document/cntritem.h"
#include "viewer/view/viewview.h"

#include "platform/guid.h"
#include "platform/imagelist.h"
#include "platform/menu.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

enum ItemCommand : std::uint32_t {
    kCmdInsertObject = 57856,
    kCmdInsertNote = 32867,
    kCmdPaste = 57637,
    kCmdCopy = 57634,
    kCmdClearItem = 57632,
    kCmdOpenItem = 32876,
    kCmdItemProperties = 32874,
};

enum : unsigned {
    kStrItemFailed = 141,                // an object could not be made
    kStrNamedAnnotationProperties = 539, // the annotation menu's properties item, %s the name
    kStrNoteType = 1143,                 // the note type's name, never offered for insert
    kStrBitmapCopyFailed = 1278,         // the marked rectangle could not be copied
};

// A class the insert-object dialog offers: its id and its name.
struct InsertableClass {
    plat::CLSID clsid{};
    std::string name;
};

// What the item commands ask of the program around the view. Each may be
// left empty (the command then does nothing).
struct ItemHost {
    // A picture on the clipboard, and putting one there.
    std::function<std::optional<plat::Image>()> clipboardImage;
    std::function<bool(const plat::Image& image)> setClipboardImage;
    // The insert-object dialog over the classes: the one chosen, none when
    // cancelled.
    std::function<std::optional<plat::CLSID>(const std::vector<InsertableClass>& classes)> insertObject;
    // The object display dialog of the item: true when it ended with OK.
    std::function<bool(CViewerCntrItem& item)> displayDialog;
    // Whether the Ctrl key is down.
    std::function<bool()> ctrlDown;
    // Gives the focus to the window of an item UI active in place; false
    // when it has none.
    std::function<bool(CViewerCntrItem& item)> focusItemWindow;
    // The note server's class id (all zero: none).
    plat::CLSID noteClassId{};
    // The document changed (its frame's title and the like).
    std::function<void(CViewView& view)> documentChanged;
};
ItemHost& itemHost() noexcept;

// The insertable classes of the registry store (CLSID\{id} with an
// "Insertable" key), by name, without the class named excludedName and the
// class excludedClass.
std::vector<InsertableClass> insertableClasses(const std::string& excludedName, const plat::CLSID& excludedClass);

CViewerCntrItem* SelectedItem(const CViewView& view);
bool IsSelected(const CViewView& view, const CViewerCntrItem* item);
void SetSelection(CViewView& view, CViewerCntrItem* item);
// The item whose window rectangle holds the point (the last one), or null.
CViewerCntrItem* ItemAtPoint(CViewView& view, std::int32_t x, std::int32_t y);

// The cursor message as the overlay library takes it (wParam the window,
// lParam the point in client pixels, x | y << 16).
inline constexpr plat::UINT kOverlaySetCursor = plat::WM_SETCURSOR;

// How the tracker of an item looks.
struct TrackerLook {
    plat::gdi::RECT rect{};
    bool resizeInside = false;   // the selection of an active view
    bool dotted = false;         // a linked item
    bool hatched = false;        // open in its own window
};
TrackerLook SetupTracker(const CViewView& view, const CViewerCntrItem& item);

// Where a point lies on a tracker: outside, on one of its handles (the
// corners clockwise from the top-left, then the middles of the top, right,
// bottom and left sides; only a resize-inside tracker has them) or inside.
enum TrackerHit : int { kHitNothing = -1, kHitTopLeft = 0, kHitTopRight = 1, kHitBottomRight = 2, kHitBottomLeft = 3,
                        kHitTop = 4, kHitRight = 5, kHitBottom = 6, kHitLeft = 7, kHitMiddle = 8 };
inline constexpr std::int32_t kTrackerHandleSize = 4;
TrackerHit TrackerHitTest(const TrackerLook& tracker, std::int32_t x, std::int32_t y);
// The cursor of a place on the tracker (the arrow outside it).
plat::CursorHandle TrackerCursor(TrackerHit hit);

// The cursor over the view at a client point: the selection's tracker sets
// it where the point lies on it, else, with the select tool, the overlay
// library may. True when one of them set it; nothing is done in select mode
// or while the annotations are hidden.
bool OnItemSetCursor(CViewView& view, std::int32_t x, std::int32_t y);
// The view took the focus: it becomes its document's last active view, and
// the focus goes on to an item UI active in place in it, else the view is
// activated. Nothing happens without a document or while it asks to be
// activated itself.
void OnItemSetFocus(CViewView& view);

// An item of the class made on the view's page; false (no item left) when
// it cannot be made. Shown new unless made from a file.
bool InsertItem(CViewView& view, const plat::CLSID& clsid, bool show);
bool InsertObject(CViewView& view);
bool InsertNote(CViewView& view);
bool Paste(CViewView& view);
bool Copy(CViewView& view);
void ClearItem(CViewView& view);
void OpenItem(CViewView& view);
void ItemProperties(CViewView& view);

// The view's pixels of the rectangle (client pixels, clipped to the window).
plat::Image BitmapOfRect(CViewView& view, const plat::gdi::RECT& rect);

// A command of the item handling; false when it is not one.
bool runItemCommand(CViewView& view, std::uint32_t id);

// Closes the item of this view running in place; false when none runs.
bool CloseInPlaceItem(CViewView& view);
// The menu of an item, its states as the view gives them.
plat::Menu itemContextMenu(const CViewView& view);
// A right click at (x, y) in the view: the item under it is selected and its
// menu shown at the screen point (sx, sy); the command chosen runs on the
// view. False when no item lies there.
bool ItemContextMenu(CViewView& view, std::int32_t x, std::int32_t y, int sx, int sy);
bool itemCommandEnabled(const CViewView& view, std::uint32_t id);

// Draws the items of the view's page into dc (client pixels).
void DrawPageItems(CViewView& view, plat::gdi::Dc& dc);

// Sets the tool host's note and properties hooks to the item handling.
void connectItemTools();

} // namespace viewer
