// viewer/view/viewtools.h — the annotation tools of the page view: the
// current tool and its commands, creating, selecting and erasing
// annotations, z-order, properties, deletion, and the enable rules of these
// commands.
#pragma once

#include "viewer/view/viewinput.h"
#include "viewer/view/viewscroll.h"

#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

// The tools (1 to 10 are the overlay library's annotation kinds).
enum : std::uint16_t {
    kToolSelect = 0,
    kToolText = 1,
    kToolLine = 2,
    kToolArrow = 3,
    kToolRectangle = 4,
    kToolCircle = 5,
    kToolHighlight = 6,
    kToolStamp = 7,
    kToolPenStroke = 8,
    kToolNote = 10,
    kToolErase = 500,
};

// The commands of the tools.
enum : std::uint32_t {
    kCmdToolText = 32798,
    kCmdToolLine = 32859,
    kCmdToolArrow = 32860,
    kCmdToolRectangle = 32794,
    kCmdToolCircle = 32795,
    kCmdToolHighlight = 32788,
    kCmdToolStamp = 32866,
    kCmdToolPen = 32787,
    kCmdToolErase = 32789,
    kCmdToolSelect = 32793,
    kCmdToolNote = 32867,
    kCmdZOrderUp = 32801,
    kCmdZOrderDown = 32802,
    kCmdAnnotationProperties = 32872,
    kCmdKeepTool = 32927,
    kCmdHideAnnotations = 32928,
    kCmdCancel = 32768,
};

// What the tool commands ask of the program around the view. Each may be
// left empty.
struct ToolHost {
    // Each overlay call the tool commands make, by name, before it is made
    // (the trace file's view of the annotation work).
    std::function<void(const char* call)> overlayCall;
    // The document is shown for browsing only.
    bool browseMode = false;
    // Each note is an annotation (else a note is an embedded item).
    bool noteAnnotations = true;
    bool noteServerFound = false;
    std::function<void(CViewView& view)> insertNoteItem;
    // The selected embedded item's properties; closing an in-place active item.
    std::function<void(CViewView& view)> itemProperties;
    std::function<void(CViewView& view)> closeInPlaceItem;
    // Every view of every document gets the hint (hide annotations).
    std::function<void(int hint)> updateEveryView;
};
ToolHost& toolHost() noexcept;

// True when the annotations of the view's page may not be changed: no page,
// or its file's comment file is open read-only (or must be).
bool annotationsReadOnly(const CViewView& view);

// The overlay display record of the view, with the marked rectangle (page
// units) as rectangle of interest; false when the view cannot lay its page
// out (nothing is then done).
bool BuildDisplayRecord(CViewView& view, qzov::QzOvDisplayInfo& record);

// The area the overlay library asked to repaint goes to every view of the page.
void RepaintNotify(CViewView& view, const qzov::QzOvRepaint& repaint);
// An annotation changed: the page and document count as modified unless
// the annotations are read-only.
void DocumentChanged(CViewView& view);

void SelectTool(CViewView& view, std::uint16_t tool);
void EndEditing(CViewView& view);
// A new annotation of the current tool at the marked rectangle.
bool CreateAtMarked(CViewView& view);
// A click (the record's rectangle of interest) with the current tool.
void ClickWithTool(CViewView& view, qzov::QzOvDisplayInfo& record);
bool DeselectAll(CViewView& view);
void DeleteSelected(CViewView& view);
// Enter while editing: ends a text or note edit.
void OnEnterKey(CViewView& view);

// The commands the program's annotation bar and menu carry: the tools,
// z-order, properties, deletion, keep-tool and cancel (the application's
// own hide switch is not among them).
bool isToolCommand(std::uint32_t id) noexcept;
// A tool command; false when it is not one of them.
bool runToolCommand(CViewView& view, std::uint32_t id, bool ctrl = false);
CommandState toolCommandState(CViewView& view, std::uint32_t id);

} // namespace viewer
