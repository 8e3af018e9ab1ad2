// viewer/document/cntritem.h — an object placed on a page (a sticky note of
// the note server, a picture pasted from the clipboard): its rectangle in
// the page's own unrotated units, so that it stays on its spot under zoom
// and rotation; its size in HIMETRIC; its server's object and data.
//
// The items of a page are stored in the page's "OLEOBJECTS" storage, stream
// "Contents": the number of items (32 bits), then each item in the archive's
// object form: a class tag (0xFFFF, then the schema 16 bits, the name's
// length 16 bits and the name "CViewerCntrItem" for the first item; 0x8001
// for each later one), then the item: the class id (16 bytes), the draw
// aspect (32 bits), the length of the object's data (32 bits) and the data,
// then 24 bytes: the rectangle (left, top, right, bottom) and the extent
// (cx, cy), each 32 bits. All little-endian. Every count and length is
// checked against the bytes there are: a stream cut short loads nothing.
//
// A pasted picture is an object of the viewer's own (class id
// kPictureClassId): its data is the width and height (32 bits each) and the
// pixels, 0xAARRGGBB, row by row from the top.
#pragma once

#include "viewer/document/itemobject.h"

#include "platform/guid.h"
#include "platform/imagelist.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

class CDocView;
class CPageObj;

inline constexpr char kCntrItemClassName[] = "CViewerCntrItem";
inline constexpr std::size_t kItemPlaceSize = 24;
inline constexpr plat::CLSID kPictureClassId = plat::guidLiteral("{00000316-0000-0000-C000-000000000046}");
// The largest side of a pasted picture that is kept or read back.
inline constexpr std::int32_t kMaxPictureSide = 8192;

// What changed in an item, as its server tells (OnChange).
enum ItemChange : int { kItemChanged = 0, kItemSaved = 1, kItemClosed = 2, kItemRenamed = 3, kItemChangedState = 4,
                        kItemChangedAspect = 5 };

// The states of an item: no object, loaded, open in its own window, active
// in place, active in place with its menus and bars (UI active).
enum ItemState : int { kItemEmptyState = 0, kItemLoadedState = 1, kItemOpenState = 2, kItemActiveState = 3,
                       kItemActiveUIState = 4 };

// The main window's document bar (59392) and comment bar (32766) as an item
// active in place sees them: the switch that asks for each, whether it is
// shown, and a delayed show or hide. Each may be left empty (no bars).
struct ItemFrameBars {
    std::function<bool(int id)> shownSwitch;
    std::function<bool(int id)> visible;
    std::function<void(int id, bool show)> show;
};
ItemFrameBars& itemFrameBars() noexcept;

class CViewerCntrItem {
public:
    using RECT = plat::gdi::RECT;

    // For a page (or none): placed at the view's insert rectangle, else at
    // its top-left corner, 200 by 200 page units (see the .cpp).
    explicit CViewerCntrItem(CPageObj* page = nullptr);
    ~CViewerCntrItem();
    CViewerCntrItem(const CViewerCntrItem&) = delete;
    CViewerCntrItem& operator=(const CViewerCntrItem&) = delete;

    // ---- creation ----
    // A new object of the class, made through the COM layer; false when the
    // class is not registered or does not offer IID_IItemObject.
    bool CreateNewItem(const plat::CLSID& clsid);
    // A picture object of the image; false for an empty or too large image.
    bool CreateFromImage(const plat::Image& image);
    // The extent becomes the server's for the content aspect.
    void UpdateExtentFromServer();

    // ---- the object ----
    bool IsBlank() const noexcept { return !object_ && data_.empty(); }
    IItemObject* Object() const noexcept { return object_; }
    const plat::CLSID& ClassId() const noexcept { return clsid_; }
    plat::DWORD GetDrawAspect() const noexcept { return aspect_; }
    void SetDrawAspect(plat::DWORD aspect) noexcept { aspect_ = aspect; }
    // Draws the object in the aspect (the item's own when 0) into rect; an
    // item whose server is not there draws a grey frame.
    bool Draw(plat::gdi::Dc& dc, const RECT& rect, plat::DWORD aspect = 0) const;
    bool DoVerb(plat::LONG verb);
    bool IsOpen() const noexcept { return open_; }

    // ---- in place ----
    ItemState GetItemState() const noexcept;
    // False while the viewer itself runs in place inside a container, for an
    // item without its object, and for one shown as an icon.
    bool CanActivate() const;
    // Runs the verb in place in the view, UI active: the main window's bars go.
    bool ActivateInPlace(CDocView* view, plat::LONG verb = kVerbPrimary);
    void OnActivate();
    // The UI goes, and the item with it at once; a changed item marks the
    // view's page modified.
    void OnDeactivateUI(bool undoable);
    // Shows or hides the main window's two bars (a bar is shown again only
    // when its switch asks for it); true when one changed.
    bool OnShowControlBars(bool show);
    // The view the item is active in, none while it is not.
    CDocView* InPlaceView() const noexcept { return inPlaceView_; }
    bool IsModified() const noexcept { return modified_; }

    // ---- the page and the view ----
    CPageObj* Page() const noexcept { return page_; }
    void SetPage(CPageObj* page) noexcept { page_ = page; }
    CDocView* View() const;
    void OnChange(int change);
    // The rectangle in the view's client pixels.
    bool OnGetItemPosition(RECT& rect) const;
    // The size follows a rectangle of client pixels; the place stays.
    bool OnChangeItemPosition(const RECT& rect);

    // ---- storing ----
    void Store(std::vector<std::uint8_t>& out) const;
    // Reads one item at data[at]; false (at unchanged) when the bytes end
    // early or a length runs past them.
    bool Load(const std::uint8_t* data, std::size_t size, std::size_t& at);

    RECT position{0, 0, 200, 200};
    ItemSize extent{100, 100};
    bool deselectRequest = false;
    bool activationFlag = false;

private:
    void takeData();
    void release() noexcept;

    CPageObj* page_ = nullptr;
    plat::CLSID clsid_{};
    plat::DWORD aspect_ = kAspectContent;
    IItemObject* object_ = nullptr;
    // The object's data as stored, kept when its server cannot be made so
    // that the page is saved with it unchanged.
    std::vector<std::uint8_t> data_;
    bool open_ = false;
    bool modified_ = false;
    ItemState inPlaceState_ = kItemLoadedState;
    CDocView* inPlaceView_ = nullptr;
};

using PageItems = std::vector<std::unique_ptr<CViewerCntrItem>>;

// The "Contents" stream of a page's items; only items that are not blank
// are counted and written.
std::vector<std::uint8_t> writePageItems(const PageItems& items);
// The items of a "Contents" stream for the page; false (items empty) when
// the bytes end early, a length runs past them or a class is not the item's.
bool readPageItems(const std::uint8_t* data, std::size_t size, CPageObj* page, PageItems& items);

// HIMETRIC and pixels at 96 per inch, rounded.
std::int32_t pixelsToHimetric(std::int32_t pixels) noexcept;
std::int32_t himetricToPixels(std::int32_t himetric) noexcept;

} // namespace viewer
