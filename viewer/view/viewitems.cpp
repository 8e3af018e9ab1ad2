// viewer/view/viewitems.cpp — the items of the page a view shows.
#include "viewer/view/viewitems.h"

#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/srvritem.h"
#include "viewer/overlays/qzoverlay.h"
#include "viewer/view/viewinput.h"
#include "viewer/view/viewtools.h"

#include "platform/com.h"
#include "platform/gdiimage.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/viewservices.h"
#include "platform/winerror.h"

#include <algorithm>
#include <memory>

namespace viewer {
namespace viewitems_impl {

using RECT = plat::gdi::RECT;

// Right and bottom lie just outside the rectangle, so equal or crossed edges both count as empty:
// {10, 10, 10, 50} has no width and is empty, {10, 10, 11, 11} holds one pixel and is not.
bool emptyRect(const RECT& r) noexcept { return r.right <= r.left || r.bottom <= r.top; }

// Looked up anew on each call, so the result follows the page the view shows at that moment. Null
// also stands for a view without a document, so callers test the page alone.
CPageObj* pageOf(const CViewView& view)
{
    CViewDoc* document = view.GetDocument();
    return document ? document->GetPage(view.CurrentPage()) : nullptr;
}

void warn(CViewView& view, unsigned id)
{
    // The string table comes first; an id without a text falls back to one of two built-in
    // sentences, where any id but kStrBitmapCopyFailed gets the one about the object. A new id
    // with its own meaning needs its own fallback here.
    std::string text = documentString(id);
    if (text.empty())
        text = id == kStrBitmapCopyFailed ? "The marked area could not be copied." : "The object could not be made.";
    if (viewHost().messageBox)
        viewHost().messageBox(text, plat::MB_OK | plat::MB_ICONWARNING);
    else
        plat::messageBox(view.handle(), text, documentHost().applicationName, plat::MB_OK | plat::MB_ICONWARNING);
}

// Follows an edit of the page's items: the document is told, then the page is flagged and
// announces itself, and the host's hook runs last, when the modified flag is already set. Without
// a page the middle step is skipped.
void changed(CViewView& view)
{
    DocumentChanged(view);
    if (CPageObj* page = pageOf(view)) {
        page->SetModifiedFlag(true);
        page->NotifyChanged();
    }
    if (itemHost().documentChanged)
        itemHost().documentChanged(view);
}

// The wait cursor while it lives.
class WaitCursor {
public:
    // setCursor hands back the cursor it replaces. The destructor restores that one, so early
    // returns need no cleanup, and nested instances unwind to the outer wait cursor before the
    // original returns.
    WaitCursor() : previous_(plat::setCursor(plat::kWaitCursor)) {}
    ~WaitCursor() { plat::setCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    plat::CursorHandle previous_;
};

// The item of the view's page that runs in place in the view, or null.
CViewerCntrItem* inPlaceItem(const CViewView& view)
{
    CPageObj* page = pageOf(view);
    if (!page)
        return nullptr;
    // An item may be active in another view, so the view is compared as well as the state. The >=
    // relies on the order of the item states: kItemActiveState and whatever ranks above it count
    // as running.
    for (const auto& item : page->Items())
        if (item->InPlaceView() == &view && item->GetItemState() >= kItemActiveState)
            return item.get();
    return nullptr;
}

// The item the mouse marked becomes the selection.
void takeMarked(CViewView& view)
{
    // Without a mark the selection stays as it was. The mark itself is not cleared here; OpenItem,
    // ItemProperties and the item branch of Copy drop it when they are done.
    if (view.markedItem)
        SetSelection(view, static_cast<CViewerCntrItem*>(view.markedItem));
}

// Adds a made item to the page, selects it and lets it take its server's size.
void placeItem(CViewView& view, CPageObj& page, std::unique_ptr<CViewerCntrItem> made)
{
    // The plain pointer is taken before the move, because made is null afterwards. From push_back
    // on the page owns the item, and the selection merely points at it.
    CViewerCntrItem* item = made.get();
    page.Items().push_back(std::move(made));
    SetSelection(view, item);
    item->UpdateExtentFromServer();
    changed(view);
    view.Invalidate(true);
}

std::u16string widen(const std::string& text)
{
    // Each char becomes one UTF-16 unit without any code page conversion. That is right for ASCII,
    // which is what the braces, hex digits and dashes of a class id consist of.
    return {text.begin(), text.end()};
}

} // namespace viewitems_impl

using namespace viewitems_impl;

ItemHost& itemHost() noexcept
{
    // Built on the first call and shared by the whole program. The hooks start empty, so each use
    // must test its hook before calling it.
    static ItemHost host;
    return host;
}

std::vector<InsertableClass> insertableClasses(const std::string& excludedName, const plat::CLSID& excludedClass)
{
    std::vector<InsertableClass> classes;
    plat::RegistryKey root{};
    if (plat::regOpenKey(plat::HKEY_CLASSES_ROOT, "CLSID", plat::KEY_READ, &root) != plat::ERROR_SUCCESS)
        return classes;
    for (plat::DWORD i = 0;; ++i) {
        char name[260];
        // Set again for every key, since it goes in by pointer and the call may leave the length
        // of the last name in it.
        plat::DWORD size = sizeof name;
        if (plat::regEnumKey(root, i, name, &size) != plat::ERROR_SUCCESS)
            break;
        const std::string key = std::string("CLSID\\") + name;
        plat::RegistryKey insertable{};
        // The mere presence of the sub-key marks a class as insertable; nothing is read from it,
        // so it is closed at once.
        if (plat::regOpenKey(plat::HKEY_CLASSES_ROOT, (key + "\\Insertable").c_str(), plat::KEY_READ, &insertable) !=
            plat::ERROR_SUCCESS)
            continue;
        plat::regCloseKey(insertable);
        InsertableClass entry;
        const std::u16string wide = widen(name);
        // A key whose name does not parse as a class id is passed over, as is the excluded class.
        if (FAILED(plat::CLSIDFromString(wide.c_str(), &entry.clsid)) || entry.clsid == excludedClass)
            continue;
        // The null value name asks for the key's default value, where a class keeps its readable
        // name. A class without one is listed under its id text.
        entry.name = plat::regReadText(plat::HKEY_CLASSES_ROOT, key.c_str(), nullptr).value_or(name);
        if (!excludedName.empty() && entry.name == excludedName)
            continue;
        classes.push_back(std::move(entry));
    }
    plat::regCloseKey(root);
    // Plain std::string comparison goes by character code, so "Zebra" comes before "apple".
    std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return classes;
}

// The cast is unchecked: whatever is stored in selectedItem must be a CViewerCntrItem. The pointer
// does not own the item, so it has to be cleared before the item is destroyed.
CViewerCntrItem* SelectedItem(const CViewView& view) { return static_cast<CViewerCntrItem*>(view.selectedItem); }

// The null test matters when nothing is selected: without it a null item would equal the null
// selection and count as selected.
bool IsSelected(const CViewView& view, const CViewerCntrItem* item) { return item && view.selectedItem == item; }

// A null item clears the selection. Choosing the item already selected returns early, so an item
// running in place keeps running when it is clicked again.
void SetSelection(CViewView& view, CViewerCntrItem* item)
{
    if (!view.GetDocument() || !pageOf(view))
        return;
    if (item == view.selectedItem)
        return;
    // Any other item running in place is shut down before the selection moves. A null item differs
    // from every running one, so clearing the selection shuts it down too.
    if (CViewerCntrItem* active = inPlaceItem(view); active && active != item) {
        const WaitCursor wait;
        active->OnDeactivateUI(false);
    }
    // Both the item losing the selection and the one gaining it are reported, because
    // DrawPageItems frames the selected item and so both change their look.
    if (CViewerCntrItem* old = SelectedItem(view))
        view.ItemUpdated(old);
    view.selectedItem = item;
    if (item)
        view.ItemUpdated(item);
}

CViewerCntrItem* ItemAtPoint(CViewView& view, std::int32_t x, std::int32_t y)
{
    CPageObj* page = pageOf(view);
    if (!page)
        return nullptr;
    CViewerCntrItem* hit = nullptr;
    for (const auto& item : page->Items()) {
        RECT r{};
        item->OnGetItemPosition(r);
        // The loop goes on after a hit: DrawPageItems paints in the same order, so the last match
        // is the one seen on top.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            hit = item.get();
    }
    return hit;
}

TrackerLook SetupTracker(const CViewView& view, const CViewerCntrItem& item)
{
    TrackerLook look;
    item.OnGetItemPosition(look.rect);
    // Handles exist just for the selected item of an active view; for any other, TrackerHitTest
    // reports the whole rectangle as kHitMiddle.
    look.resizeInside = IsSelected(view, &item) && view.active;
    look.dotted = false;   // items here are embedded, never linked
    look.hatched = item.IsOpen();
    return look;
}

TrackerHit TrackerHitTest(const TrackerLook& tracker, std::int32_t x, std::int32_t y)
{
    const RECT& r = tracker.rect;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return kHitNothing;
    if (!tracker.resizeInside)
        return kHitMiddle;
    const std::int32_t h = kTrackerHandleSize;
    // The left edge that centres a handle on the side. For {100, 50, 200, 110} and a handle of 4,
    // midX is 100 + 96 / 2 = 148 and midY is 50 + 56 / 2 = 78, so the point (150, 52) lies on the
    // top handle, which covers x 148 to 151 and y 50 to 53.
    const std::int32_t midX = r.left + (r.right - r.left - h) / 2;
    const std::int32_t midY = r.top + (r.bottom - r.top - h) / 2;
    const auto in = [&](std::int32_t left, std::int32_t top) {
        return x >= left && x < left + h && y >= top && y < top + h;
    };
    // Both arrays follow the numbering of TrackerHit, since the index is cast straight to it; a
    // change to the enum's order must be made here too.
    const std::int32_t xs[] = {r.left, r.right - h, r.right - h, r.left, midX, r.right - h, midX, r.left};
    const std::int32_t ys[] = {r.top, r.top, r.bottom - h, r.bottom - h, r.top, midY, r.bottom - h, midY};
    // Corners are tried before sides, so where handles overlap on a tiny item the corner wins. On
    // an item 6 wide the top handle starts at left + 1, yet the point left + 2 in the top row
    // gives kHitTopLeft.
    for (int i = 0; i < 8; ++i)
        if (in(xs[i], ys[i]))
            return static_cast<TrackerHit>(i);
    return kHitMiddle;
}

plat::CursorHandle TrackerCursor(TrackerHit hit)
{
    // Opposite handles resize along the same line and share a cursor. The default takes
    // kHitNothing.
    switch (hit) {
    case kHitTopLeft:
    case kHitBottomRight: return plat::kSizeNwseCursor;
    case kHitTopRight:
    case kHitBottomLeft: return plat::kSizeNeswCursor;
    case kHitTop:
    case kHitBottom: return plat::kSizeNsCursor;
    case kHitLeft:
    case kHitRight: return plat::kSizeWeCursor;
    case kHitMiddle: return plat::kSizeAllCursor;
    default: return plat::kArrowCursor;
    }
}

bool OnItemSetCursor(CViewView& view, std::int32_t x, std::int32_t y)
{
    const ViewTools& tools = viewTools(view);
    if (tools.selectMode || viewHost().annotationsHidden)
        return false;
    const RECT client = view.ClientRect();
    const bool overView = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
    if (!overView)
        return false;
    // With the eraser chosen the tracker is passed over. With any other tool a point off the
    // tracker falls through to the overlay library, which is asked just for the select tool.
    if (CViewerCntrItem* item = SelectedItem(view); item && tools.current != kToolErase) {
        const TrackerHit hit = TrackerHitTest(SetupTracker(view, *item), x, y);
        if (hit != kHitNothing) {
            plat::setCursor(TrackerCursor(hit));
            return true;
        }
    }
    if (tools.current != kToolSelect || !view.overlay)
        return false;
    qzov::QzOvDisplayInfo record;
    view.FillOverlayRecord(record);
    record.deviceContext = view.ClientDcId();
    // y goes in the high 16 bits and x in the low ones; the masks keep each in its half. The point
    // (300, 20) becomes 0x0014012C.
    const std::intptr_t where = static_cast<std::intptr_t>((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16 |
                                                           (static_cast<std::uint32_t>(x) & 0xFFFFu));
    return qzOverlayOnMessage(view.overlay, &record, nullptr, kOverlaySetCursor, view.handle().id, where) != 0;
}

void OnItemSetFocus(CViewView& view)
{
    CViewDoc* document = view.GetDocument();
    if (!document || document->activateRequest)
        return;
    // Recorded before the focus can move on to an item's window, so this view counts as the last
    // active one in both outcomes.
    document->lastActiveView = &view;
    CViewerCntrItem* item = inPlaceItem(view);
    // An item that is active but not UI active does not take the focus, and neither does one whose
    // window the hook cannot focus; the view is then activated itself.
    if (item && item->GetItemState() == kItemActiveUIState && itemHost().focusItemWindow &&
        itemHost().focusItemWindow(*item))
        return;
    view.ActivateView(true);
    document->firstActivation = false;
}

bool InsertItem(CViewView& view, const plat::CLSID& clsid, bool show)
{
    CPageObj* page = pageOf(view);
    if (!page)
        return false;
    const WaitCursor wait;
    // Until placeItem takes it, the item is owned here, so a failed creation destroys it on return
    // and it never enters the page's list.
    auto item = std::make_unique<CViewerCntrItem>(page);
    if (!item->CreateNewItem(clsid)) {
        warn(view, kStrItemFailed);
        return false;
    }
    if (show) {
        item->DoVerb(kVerbShow);
        item->activationFlag = true;
    }
    placeItem(view, *page, std::move(item));
    return true;
}

bool InsertObject(CViewView& view)
{
    if (!itemHost().insertObject)
        return false;
    // The note type is left out by name and the program's own document class by id. The first
    // exclusion has no effect when the string table has no name for the note type.
    const std::vector<InsertableClass> classes =
        insertableClasses(documentString(kStrNoteType), documentHost().classId);
    const std::optional<plat::CLSID> chosen = itemHost().insertObject(classes);
    if (!chosen)
        return false;
    return InsertItem(view, *chosen, true);
}

bool InsertNote(CViewView& view)
{
    // The tool is switched first and stays switched even if the note cannot be made. This path is
    // reached through the hook from connectItemTools; runItemCommand has no case for
    // kCmdInsertNote.
    SelectTool(view, 0);
    return InsertItem(view, itemHost().noteClassId, true);
}

bool Paste(CViewView& view)
{
    CPageObj* page = pageOf(view);
    if (!page)
        return false;
    // A missing hook and a clipboard without a picture both leave this empty, and both end in the
    // warning.
    const std::optional<plat::Image> image =
        itemHost().clipboardImage ? itemHost().clipboardImage() : std::optional<plat::Image>{};
    // The marked rectangle, when there is one, is where the item goes.
    auto item = std::make_unique<CViewerCntrItem>(page);
    if (!image || !item->CreateFromImage(*image)) {
        warn(view, kStrItemFailed);
        return false;
    }
    placeItem(view, *page, std::move(item));
    return true;
}

plat::Image BitmapOfRect(CViewView& view, const RECT& rect)
{
    // Painting still pending is carried out first, because the pixels are read back from the
    // window's surface.
    view.UpdateWindow();
    plat::gdi::Dc& dc = view.ClientDc();
    // Clipped to the surface: {-5, 10, 50, 40} in a window of 40 by 30 becomes {0, 10, 40, 30}. A
    // rectangle wholly outside ends up empty and gives an empty image.
    const RECT r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, dc.width()),
                 std::min(rect.bottom, dc.height())};
    if (emptyRect(r))
        return {};
    return plat::gdi::imageOfSurface(dc, r);
}

// A marked rectangle that is not empty wins over a selected item, and the whole page is copied
// when there is neither.
bool Copy(CViewView& view)
{
    takeMarked(view);
    if (emptyRect(view.markedRect)) {
        if (CViewerCntrItem* item = SelectedItem(view)) {
            // The item goes as the picture it draws.
            RECT r{};
            item->OnGetItemPosition(r);
            const bool copied = itemHost().setClipboardImage && itemHost().setClipboardImage(BitmapOfRect(view, r));
            // The item asked to lose its selection after the command; otherwise it stays selected.
            if (item->deselectRequest)
                SetSelection(view, nullptr);
            view.markedItem = nullptr;
            return copied;
        }
        CViewDoc* document = view.GetDocument();
        if (!document || !itemHost().setClipboardImage)
            return false;
        // The embedded document's picture: the page at its drawing size.
        const std::unique_ptr<CViewerSrvrItem> server = document->OnGetEmbeddedItem();
        const DrawSize size = document->GetDrawSize();
        // At least one pixel each way, so that a zero draw size still gives a surface to draw on.
        plat::gdi::Window surface(std::max(size.cx, 1), std::max(size.cy, 1), plat::gdi::DeviceKind::trueColour);
        // The white ground is laid before OnDraw, so places the page leaves unpainted come out as
        // paper.
        surface.dc().fillRect({0, 0, size.cx, size.cy}, plat::gdi::WHITE_BRUSH);
        ItemSize drawn;
        server->OnDraw(surface.dc(), drawn);
        return itemHost().setClipboardImage(plat::gdi::imageOfSurface(surface.dc(), {0, 0, size.cx, size.cy}));
    }
    // The marked rectangle exactly as the window shows it.
    const plat::Image image = BitmapOfRect(view, view.markedRect);
    // The tests run left to right, so an empty image is never handed to the clipboard.
    if (image.empty() || !itemHost().setClipboardImage || !itemHost().setClipboardImage(image)) {
        warn(view, kStrBitmapCopyFailed);
        return false;
    }
    return true;
}

void ClearItem(CViewView& view)
{
    CViewerCntrItem* item = SelectedItem(view);
    CPageObj* page = pageOf(view);
    if (!item || !page)
        return;
    // The selection is cleared while the item still lives: SetSelection may deactivate it and
    // reports it to the view, and both need the object. The erase below destroys it, so neither
    // selectedItem nor markedItem may point at it by then.
    SetSelection(view, nullptr);
    if (view.markedItem == item)
        view.markedItem = nullptr;
    PageItems& items = page->Items();
    items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& i) { return i.get() == item; }),
                items.end());
    updateAllViews(view.GetDocument(), nullptr, kHintRepaint, nullptr);
    changed(view);
}

void OpenItem(CViewView& view)
{
    takeMarked(view);
    if (CViewerCntrItem* item = SelectedItem(view)) {
        const WaitCursor wait;
        // Without the hook Ctrl counts as up. With Ctrl held ActivateInPlace is not even tried and
        // the open verb runs; without it the primary verb is the fallback when the item cannot run
        // in place.
        const bool ctrl = itemHost().ctrlDown && itemHost().ctrlDown();
        // Without Ctrl an item that can runs in place in the view.
        if (ctrl || !item->ActivateInPlace(&view))
            item->DoVerb(ctrl ? kVerbOpen : kVerbPrimary);
        view.ItemUpdated(item);
    }
    view.markedItem = nullptr;
}

void ItemProperties(CViewView& view)
{
    takeMarked(view);
    CViewerCntrItem* item = SelectedItem(view);
    // The page is flagged and the item's views refreshed when the dialog ends with OK; a cancelled
    // dialog or a missing hook leaves the page alone.
    if (item && itemHost().displayDialog && itemHost().displayDialog(*item)) {
        if (CPageObj* page = pageOf(view)) {
            page->SetModifiedFlag(true);
            page->NotifyChanged();
            page->UpdateItemViews(item);
        }
    }
    // Also done after a cancelled dialog, so the mark does not linger into the next command.
    if (item && item->deselectRequest)
        SetSelection(view, nullptr);
    view.markedItem = nullptr;
}

bool itemCommandEnabled(const CViewView& view, std::uint32_t id)
{
    switch (id) {
    // A current page of 0 counts as having no page to work on.
    case kCmdInsertObject: return view.CurrentPage() != 0 && !viewHost().annotationsHidden;
    case kCmdPaste: return true;
    case kCmdCopy: return view.CurrentPage() != 0;
    case kCmdClearItem:
    case kCmdOpenItem:
    case kCmdItemProperties: return view.selectedItem != nullptr;
    default: return false;
    }
}

// True means the id was one of these commands, not that it succeeded; the results are dropped.
// kCmdClearItem has the same number, 57632, as kCmdDeleteItem of the view's input, so the handler
// asked first decides what it does.
bool runItemCommand(CViewView& view, std::uint32_t id)
{
    switch (id) {
    case kCmdInsertObject: InsertObject(view); return true;
    case kCmdPaste: Paste(view); return true;
    case kCmdCopy: Copy(view); return true;
    case kCmdClearItem: ClearItem(view); return true;
    case kCmdOpenItem: OpenItem(view); return true;
    case kCmdItemProperties: ItemProperties(view); return true;
    default: return false;
    }
}

bool CloseInPlaceItem(CViewView& view)
{
    CViewerCntrItem* active = inPlaceItem(view);
    if (!active)
        return false;
    const WaitCursor wait;
    // The selection is not touched, so the item stays selected after it stops running.
    active->OnDeactivateUI(false);
    view.ItemUpdated(active);
    return true;
}

plat::Menu itemContextMenu(const CViewView& view)
{
    plat::Menu menu;
    menu.append(kCmdOpenItem, "&Open Object");
    menu.append(kCmdItemProperties, "Object &Properties...");
    menu.appendSeparator();
    menu.append(kCmdCopy, "&Copy");
    menu.append(kCmdClearItem, "Cle&ar");
    for (int i = 0; i < menu.count(); ++i)
        if (const plat::Menu::Item& item = menu.item(i); !item.isSeparator())
            menu.enable(item.id, itemCommandEnabled(view, item.id));
    return menu;
}

bool ItemContextMenu(CViewView& view, std::int32_t x, std::int32_t y, int sx, int sy)
{
    CViewerCntrItem* item = ItemAtPoint(view, x, y);
    if (!item)
        return false;
    // Selecting comes before building the menu, because the menu's states and the command chosen
    // from it both go by the selection.
    SetSelection(view, item);
    plat::Menu menu = itemContextMenu(view);
    // TPM_RETURNCMD makes the call return the chosen command instead of sending it as a message; 0
    // means the menu was closed without a choice.
    const plat::UINT chosen =
        plat::trackPopupMenu(menu, plat::TPM_RIGHTBUTTON | plat::TPM_RETURNCMD, sx, sy, view.handle());
    if (chosen != 0)
        runItemCommand(view, chosen);
    return true;
}

void DrawPageItems(CViewView& view, plat::gdi::Dc& dc)
{
    CPageObj* page = pageOf(view);
    if (!page || viewHost().annotationsHidden)
        return;
    for (const auto& item : page->Items()) {
        RECT r{};
        item->OnGetItemPosition(r);
        item->Draw(dc, r);
        if (IsSelected(view, item.get())) {
            const TrackerLook look = SetupTracker(view, *item);
            const plat::gdi::DcPen pen = dc.selectPen({plat::gdi::PS_SOLID, 1, 0});
            // The null brush leaves the inside unfilled, so the frame does not cover the item just
            // drawn.
            const plat::gdi::DcBrush brush = dc.selectBrush({plat::gdi::BS_NULL, 0});
            // One pixel outside the item. For {10, 10, 50, 40} the call gets 9, 9, 51, 41, and as
            // GDI leaves out the right and bottom edges, the line runs at x 9 and 50, right beside
            // the item's pixels 10 to 49.
            dc.rectangle(look.rect.left - 1, look.rect.top - 1, look.rect.right + 1, look.rect.bottom + 1);
            // The caller's brush and pen go back in before the next item draws.
            dc.selectBrush(brush);
            dc.selectPen(pen);
        }
    }
}

void CViewView::ItemPageModified()
{
    // A page already flagged is not announced again, unlike in changed(), which notifies on every
    // edit.
    if (CPageObj* page = viewitems_impl::pageOf(*this); page && !page->IsModified()) {
        page->SetModifiedFlag(true);
        page->NotifyChanged();
    }
}

// Needs to run before the tools use these two hooks; it replaces whatever they held. The lambdas
// capture nothing, so they may outlive any view.
void connectItemTools()
{
    toolHost().insertNoteItem = [](CViewView& view) { InsertNote(view); };
    toolHost().itemProperties = [](CViewView& view) { ItemProperties(view); };
}

} // namespace viewer
