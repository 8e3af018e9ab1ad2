// viewer/frames/controlbar.cpp — the catalogue-made toolbar and its customizing drag and drop.
#include "viewer/frames/controlbar.h"

#include "platform/imagelist.h"
#include "viewer/overlays/ovarchive.h"

#include <algorithm>

namespace viewer {
namespace {

// Where inside the dragged item the press was.
struct DragOffset {
    int x = 0;
    int y = 0;
};

DragOffset& controlBarDragOffset()
{
    // There is one drag at a time in the process, so one offset is enough; beginDragOf zeroes it
    // and beginDrag then sets it.
    static DragOffset offset;
    return offset;
}

bool holds(const plat::gdi::RECT& r, int x, int y) noexcept
{
    // Right and bottom are exclusive, so two buttons that touch never both claim a point.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A stored pixel (0xAARRGGBB) in the system colours: the classic black, dark
// grey, light grey and white of a button bitmap become the button text,
// shadow, face and highlight; a transparent one is the face.
plat::gdi::COLORREF systemColourOf(std::uint32_t argb, const BarDrawData& c) noexcept
{
    // Alpha is tested first; otherwise a transparent black pixel would come out in the text
    // colour.
    if ((argb >> 24) == 0)
        return c.buttonFace;
    switch (argb & 0xFFFFFFu) {
    case 0x000000u: return c.buttonText;
    case 0x808080u: return c.buttonShadow;
    case 0xC0C0C0u: return c.buttonFace;
    case 0xFFFFFFu: return c.buttonHighlight;
    // Other colours only swap red and blue, as COLORREF keeps red in the low byte: 0xFF123456
    // becomes 0x00563412.
    default: return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
    }
}

// The picture drawn onto a surface of its own, a run of one colour at a time.
std::shared_ptr<plat::gdi::Window> stripSurface(const std::vector<plat::gdi::COLORREF>& pixels, int width, int height)
{
    auto surface = std::make_shared<plat::gdi::Window>(width, height, plat::gdi::DeviceKind::trueColour);
    plat::gdi::Dc& dc = surface->dc();
    dc.selectPen({plat::gdi::PS_NULL, 1, 0});
    for (int y = 0; y < height; ++y) {
        const plat::gdi::COLORREF* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width;) {
            // The run starts one past x, so every pass advances by at least one pixel and the loop
            // ends.
            int end = x + 1;
            while (end < width && row[end] == row[x])
                ++end;
            dc.selectBrush({plat::gdi::BS_SOLID, row[x]});
            dc.rectangle(x, y, end + 1, y + 2);   // without a pen: x .. end - 1 of row y
            x = end;
        }
    }
    return surface;
}

} // namespace

CBaseBar::~CBaseBar()
{
    // The shared drag position must not keep a pointer to a bar that is gone.
    if (barDragPosition().bar == this)
        cancelDrag();
    if (master_)
        master_->unregisterBar(this);
}

bool CBaseBar::CreateBar(CToolMaster* master, std::string title, std::uint32_t barId)
{
    if (!master)
        return false;
    // A bar that changes masters leaves the old one's register first, so it is never listed with
    // both.
    if (master_ && master_ != master)
        master_->unregisterBar(this);
    master_ = master;
    barId_ = barId;
    title_ = std::move(title);
    // Registration waits for Create to succeed, but the master is already stored by then, so a bar
    // with a master is not necessarily a registered one.
    if (!Create(static_cast<int>(barId)))
        return false;
    master_->registerBar(this);
    return LoadButtonImages();
}

bool CBaseBar::LoadButtonImages()
{
    if (!master_)
        return false;
    // Only the id and the sizes are taken here; the pixels are loaded by buttonStrip when a glyph
    // is first needed.
    bitmapId_ = master_->bitmapId();
    SetSizes(master_->buttonSize(), master_->imageSize());
    return true;
}

bool CBaseBar::InsertItem(int position, std::uint32_t commandId)
{
    // Id 0 looks up the catalogue's separator, the way RebuildButtons fills an empty bar.
    const CToolbarItem* item = master_ ? master_->FindCatalogueItem(commandId) : nullptr;
    if (!item || position < -1 || position > static_cast<int>(items_.size()))
        return false;
    CToolbarItem copy = copyOf(*item);
    items_.insert(position < 0 ? items_.end() : items_.begin() + position, std::move(copy));
    return true;
}

CToolbarItem CBaseBar::copyOf(const CToolbarItem& item)
{
    CToolbarItem copy = item;
    // The plain copy still refers to the source's control, so a clone made for this bar takes its
    // place and the two items do not share one.
    if (item.control)
        copy.control = item.control->clone(*this);
    return copy;
}

bool CBaseBar::LoadDefaultButtons(bool keep)
{
    // A 0 stands for a separator. The two in a row after the third button become one in
    // RebuildButtons.
    static constexpr std::uint32_t kLayout[] = {57600, 57601, 57603, 0,     0, 32771, 32772, 32773,
                                                32774, 0,     32775, 32776, 0, 32844, 0,     57664};
    if (!keep)
        for (std::size_t i = 0; i < std::size(kLayout); ++i)
            InsertItem(static_cast<int>(i), kLayout[i]);
    return RebuildButtons();
}

void CBaseBar::EnableControls(bool enable, int controlId)
{
    for (const CToolbarItem& item : items_) {
        CHostedControl* c = item.control.get();
        if (!c || (controlId != 0 && c->controlId() != controlId))
            continue;
        // The selection is cleared only when a combo box is addressed by its id; switching
        // everything off with id 0 leaves it alone.
        if (!enable && controlId != 0 && c->isComboBox())
            c->clear();
        c->setEnabled(enable);
    }
}

CHostedControl* CBaseBar::findControl(int controlId) const noexcept
{
    for (const CToolbarItem& item : items_)
        if (item.control && item.control->controlId() == controlId)
            return item.control.get();
    return nullptr;
}

bool CBaseBar::RemoveItem(int position)
{
    if (position < 0 || position >= static_cast<int>(items_.size()))
        return false;
    // Only the item list changes. The buttons, and with them GetItemRect, HitTestItem and
    // ItemKind, show the old state until RebuildButtons runs.
    items_.erase(items_.begin() + position);
    return true;
}

bool CBaseBar::RebuildButtons()
{
    if (items_.size() >= 2) {
        // Adjacent separators collapse first, so that the ends come out clean.
        for (std::size_t i = 1; i < items_.size();) {
            if (items_[i].isSeparator() && items_[i - 1].isSeparator())
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
        // The size is checked again because the collapse may have left a single separator, which
        // must stay. As an example, S S A S S B S collapses to S A S B S and ends as A S B.
        if (items_.size() >= 2 && items_.front().isSeparator())
            items_.erase(items_.begin());
        if (items_.size() >= 2 && items_.back().isSeparator())
            items_.pop_back();
    }
    // This needs a master with a catalogue separator; without one an empty bar fails here and its
    // buttons are not rebuilt.
    if (items_.empty() && !InsertItem(0, 0))
        return false;
    std::vector<OldToolButton> buttons;
    // An item with a hosted control enters the table as a separator, so no button is made under
    // the control; its image value is the width that place gets below.
    for (const CToolbarItem& item : items_)
        buttons.push_back({item.commandId, item.isSeparator() || item.control ? kButtonSeparator : item.style,
                           static_cast<int>(item.image)});
    SetButtonTable(std::move(buttons));
    // A hosted control lies over its item's place, as wide as the item.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (CHostedControl* c = items_[i].control.get()) {
            // The rectangles come from the button table, so the controls can be placed only after
            // SetButtonTable.
            const plat::gdi::RECT r = GetItemRect(static_cast<int>(i));
            c->place(r.left, r.top, static_cast<int>(items_[i].image));
        }
    // The callback comes last, when buttons and controls are in their final places.
    if (onRebuilt)
        onRebuilt();
    return true;
}

int CBaseBar::HitTestItem(int x, int y) const
{
    for (int i = 0; i < buttonCount(); ++i)
        if (holds(GetItemRect(i), x, y))
            return i;
    return -1;
}

int CBaseBar::ItemKind(int index) const noexcept
{
    // Places beyond either end count as buttons. The drop depends on this: it looks at both
    // neighbours without asking whether they exist.
    if (index < 0 || index >= buttonCount())
        return kItemButton;
    // The command id decides, not the style, so a hosted control counts as a button although the
    // table holds it as a separator.
    return button(index).id == 0 ? kItemSeparator : kItemButton;
}

void CBaseBar::storeItems(qzov::OvArchive& ar) const
{
    ar.writeU16(master_ && master_->GetToolTips() ? 1 : 0);
    // Count and ids are cut to 16 bits, so ids have to stay below 65536; images, styles and
    // controls are not written.
    ar.writeU16(static_cast<std::uint16_t>(items_.size()));
    for (const CToolbarItem& item : items_)
        ar.writeU16(static_cast<std::uint16_t>(item.commandId));
}

void CBaseBar::drawButton(plat::gdi::Dc& dc, int index, int x, int y, const plat::gdi::Dc* imageStrip) const
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    const CToolbarItem& item = items_[static_cast<std::size_t>(index)];
    if (item.isSeparator() || (item.style & kItemStyleSeparator))
        return;
    const BarDrawData& colours = barDrawData();
    const int w = buttonSize().cx, h = buttonSize().cy, iw = imageSize().cx, ih = imageSize().cy;
    const int saved = dc.saveDC();
    auto line = [&dc](COLORREF colour, int x0, int y0, int x1, int y1) {
        dc.selectPen({plat::gdi::PS_SOLID, 1, colour});
        dc.moveTo(x0, y0);
        dc.lineTo(x1, y1);
    };
    // The four frame lines leave out the corner pixels, which gives the button its rounded look.
    line(colours.windowFrame, x + 1, y, x + w - 1, y);
    line(colours.windowFrame, x + 1, y + h - 1, x + w - 1, y + h - 1);
    line(colours.windowFrame, x, y + 1, x, y + h - 1);
    line(colours.windowFrame, x + w - 1, y + 1, x + w - 1, y + h - 1);
    dc.selectPen({plat::gdi::PS_NULL, 1, 0});
    dc.selectBrush({plat::gdi::BS_SOLID, colours.buttonFace});
    // Without a pen the rectangle stops one pixel short at right and bottom, so a 24 pixel wide
    // button is filled from column 1 to 22, just inside the frame.
    dc.rectangle(x + 1, y + 1, x + w, y + h);
    line(colours.buttonHighlight, x + 1, y + 1, x + 1, y + h - 2);
    line(colours.buttonHighlight, x + 1, y + 1, x + w - 2, y + 1);
    line(colours.buttonShadow, x + w - 2, y + 1, x + w - 2, y + h - 1);
    line(colours.buttonShadow, x + w - 3, y + 2, x + w - 3, y + h - 2);
    line(colours.buttonShadow, x + 1, y + h - 2, x + w - 1, y + h - 2);
    line(colours.buttonShadow, x + 2, y + h - 3, x + w - 2, y + h - 3);
    // Without a strip, or with one narrower than an image, this is 0 and the face stays blank.
    const int columns = imageStrip && iw > 0 ? imageStrip->width() / iw : 0;
    if (columns > 0) {
        const int image = static_cast<int>(item.image);
        // For a 24 by 22 button with 16 by 15 images, dx is (22 - 16 - 1) / 2 = 2 and dy is (20 -
        // 15) / 2 = 2, so the glyph starts at (x + 3, y + 3).
        const int dx = ((w - 2) - iw - 1) / 2, dy = ((h - 2) - ih) / 2;
        // Images run along the rows of the strip: with ten columns, image 12 is taken from column
        // 2 of row 1.
        dc.stretchBlt(x + 1 + dx, y + 1 + dy, iw, ih, *imageStrip, (image % columns) * iw, (image / columns) * ih, iw,
                      ih, plat::gdi::SRCCOPY);
    }
    dc.restoreDC(saved);
}

void CBaseBar::drawButton(plat::gdi::Dc& dc, int index, int x, int y) const
{
    // The range is checked here as well, because the command id is read from the item before the
    // other overload is called.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    drawButton(dc, index, x, y, buttonStrip(IsButtonEnabled(items_[static_cast<std::size_t>(index)].commandId)));
}

const plat::gdi::Dc* CBaseBar::buttonStrip(bool enabled) const
{
    if (!master_)
        return nullptr;
    const unsigned id = bitmapId_ ? bitmapId_ : master_->bitmapId();
    // Both strips are kept until the bitmap id or the resource module changes.
    if (strips_.bitmapId != id || strips_.resources != master_->resources()) {
        // The key is stored before loading, so a bitmap that is not there is looked for once and
        // not at every paint.
        strips_ = {id, master_->resources(), nullptr, nullptr};
        const std::optional<plat::Image> picture = plat::loadBitmap(master_->resources(), id);
        if (picture && !picture->empty()) {
            const BarDrawData& c = barDrawData();
            const int w = picture->width, h = picture->height;
            std::vector<plat::gdi::COLORREF> normal(picture->pixels.size());
            for (std::size_t i = 0; i < normal.size(); ++i)
                normal[i] = systemColourOf(picture->pixels[i], c);
            // Greyed: each drawn pixel in the shadow colour, with the
            // highlight one pixel down and right where the face shows.
            std::vector<plat::gdi::COLORREF> greyed(normal.size(), c.buttonFace);
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx) {
                    const std::size_t at = static_cast<std::size_t>(yy) * static_cast<std::size_t>(w) +
                                           static_cast<std::size_t>(xx);
                    const plat::gdi::COLORREF p = normal[at];
                    if (p == c.buttonFace || p == c.buttonHighlight)
                        continue;
                    // A drawn pixel at (3, 3) turns shadow and lights (4, 4). If (4, 4) is drawn
                    // too, the scan reaches it later and puts the shadow over the highlight, so
                    // the shadow wins.
                    greyed[at] = c.buttonShadow;
                    if (xx + 1 < w && yy + 1 < h) {
                        const std::size_t below = at + static_cast<std::size_t>(w) + 1;
                        if (greyed[below] == c.buttonFace)
                            greyed[below] = c.buttonHighlight;
                    }
                }
            strips_.enabled = stripSurface(normal, w, h);
            strips_.greyed = stripSurface(greyed, w, h);
        }
    }
    const std::shared_ptr<plat::gdi::Window>& s = enabled ? strips_.enabled : strips_.greyed;
    // The surface belongs to the cache, so the pointer lasts only until a later call replaces the
    // strips.
    return s ? &s->dc() : nullptr;
}

void CBaseBar::SetButtonEnabled(std::uint32_t commandId, bool enabled)
{
    // The list holds each switched-off id at most once. It goes by command, so all buttons of one
    // command on this bar change together.
    const auto at = std::find(disabled_.begin(), disabled_.end(), commandId);
    if (enabled && at != disabled_.end())
        disabled_.erase(at);
    else if (!enabled && at == disabled_.end())
        disabled_.push_back(commandId);
}

bool CBaseBar::IsButtonEnabled(std::uint32_t commandId) const noexcept
{
    return std::find(disabled_.begin(), disabled_.end(), commandId) == disabled_.end();
}

// --- Drag and drop

void CBaseBar::cancelDrag() noexcept
{
    barDragPosition() = {};
}

bool CBaseBar::dragging() const noexcept
{
    // Only the bar the drag came from answers true, so dropOn has to be called on the source and
    // not on the target.
    return barDragPosition().bar == this && barDragPosition().index >= 0;
}

bool CBaseBar::beginDragOf(int index)
{
    if (!IsCustomizing() || index < 0 || index >= static_cast<int>(items_.size()))
        return false;
    // The stored pointer leads into the item list and holds only while that list is unchanged; the
    // drop works with the index instead.
    barDragPosition() = {this, &items_[static_cast<std::size_t>(index)], index};
    controlBarDragOffset() = {0, 0};
    return true;
}

bool CBaseBar::beginDrag(int x, int y)
{
    const int index = HitTestItem(x, y);
    // A miss gives -1, which beginDragOf refuses. The offset is set after this call because the
    // call resets it to zero.
    if (!beginDragOf(index))
        return false;
    const plat::gdi::RECT r = GetItemRect(index);
    controlBarDragOffset() = {x - r.left, y - r.top};
    return true;
}

bool CBaseBar::isCatalogue() const noexcept
{
    return master_ && this == &master_->catalogueBar();
}

void CBaseBar::removeSource()
{
    if (isCatalogue())
        return;
    RemoveItem(barDragPosition().index);
}

void CBaseBar::moveSource(CBaseBar* target, int index)
{
    const int source = barDragPosition().index;
    // The item is copied for the target first, since the erase below destroys the original and may
    // shift the list the index refers to.
    CToolbarItem copy = target->copyOf(items_[static_cast<std::size_t>(source)]);
    if (index < 0 && target->items_.size() <= 1)
        index = 0;
    if (!isCatalogue()) {
        items_.erase(items_.begin() + source);
        // Within one bar the removal shifts later places: moving item 1 to place 4 inserts at 3.
        if (target == this && source < index)
            --index;
    }
    index = std::clamp(index, 0, static_cast<int>(target->items_.size()));
    target->items_.insert(target->items_.begin() + index, std::move(copy));
}

void CBaseBar::insertSeparator(CBaseBar* target, int index)
{
    index = std::clamp(index, 0, static_cast<int>(target->items_.size()));
    target->items_.insert(target->items_.begin() + index, CToolbarItem::separator());
}

void CBaseBar::dropOn(CBaseBar* target, int x, int y)
{
    if (!dragging())
        return;
    // The index is kept locally because cancelDrag clears the shared position.
    const int si = barDragPosition().index;
    if (!target) {
        cancelDrag();
        if (!isCatalogue()) {
            RemoveItem(si);
            RebuildButtons();
        }
        return;
    }
    // The dragged item's left edge decides, not the pointer: pressed 10 pixels in and dropped at
    // 100, it lands at 90. A small move right therefore hits the item itself, and a small move
    // left hits the one before it.
    x -= controlBarDragOffset().x;
    const int i = target->HitTestItem(x, y);
    const int count = static_cast<int>(target->items_.size());
    // The cases below read the place hit and its two neighbours from the target's buttons. A miss
    // gives -1, which reads as a button, with item 0 as its next neighbour.
    const int k = target->ItemKind(i), kPrev = target->ItemKind(i - 1), kNext = target->ItemKind(i + 1);
    const bool same = target == this;
    const bool self = same && si == i, sourceNext = same && si == i + 1, sourcePrev = same && si == i - 1;
    const bool hasNext = i + 1 < count;
    bool changed = true;
    auto replaceTarget = [&] {
        // The source is still in the list while it is copied over the separator; only afterwards
        // is it removed, by its original index.
        target->items_[static_cast<std::size_t>(i)] = target->copyOf(items_[static_cast<std::size_t>(si)]);
        removeSource();
    };
    constexpr int B = kItemButton, S = kItemSeparator;
    if (kPrev == S && k == B && kNext == S) {
        // A nudge to the right between two separators drops the one behind it: S A S B becomes S A
        // B.
        if (self)
            target->RemoveItem(i + 1);
        else
            moveSource(target, i + 1);
    } else if (kPrev == S && k == B && kNext == B) {
        if (self)
            changed = false;
        else if (i == count - 1)
            moveSource(target, count);
        else if (sourceNext)
            insertSeparator(target, i + 2);
        else
            moveSource(target, i + 1);
    } else if (kPrev == B && k == S && kNext == B) {
        if (sourcePrev) {
            // Here the item was dropped on the separator behind it. A first item stays put, one
            // with a separator before it takes the place of the one behind (S A S B gives S A B),
            // and any other gets a separator in front.
            const int before = ItemKind(si - 1);
            if (si - 1 < 0)
                changed = false;
            else if (before == S)
                replaceTarget();
            else
                insertSeparator(this, si);
        } else if (sourceNext) {
            // Dropped on the separator before it, the item replaces it and closes up with its left
            // neighbour: A S B gives A B.
            replaceTarget();
        } else {
            moveSource(target, i + 1);
        }
    } else if (kPrev == B && k == B && kNext == S) {
        const plat::gdi::RECT r = target->GetItemRect(i);
        if (self) {
            if (i == 0)
                target->RemoveItem(i + 1);
            else
                insertSeparator(this, si);
        } else if (i >= 0 && 2 * x >= r.left + r.right) {
            const plat::gdi::RECT after = target->GetItemRect(i + 2);
            const int reach = x + (r.right - r.left);
            // With 24 pixel buttons around an 8 pixel separator, the item after it spans 32 to 56
            // with its middle at 44. A left edge at 20 reaches 44 and the separator gives way; at
            // 21 it reaches 45 and the item goes behind the separator.
            if (reach <= (after.left + after.right) / 2 || (same && si == i + 2)) {
                int source = si;
                target->RemoveItem(i + 1);
                // moveSource reads the shared index, so that has to follow when the removed
                // separator lay before the source.
                if (same && source > i + 1)
                    barDragPosition().index = --source;
                moveSource(target, i + 1);
            } else {
                moveSource(target, i + 2);
            }
        } else {
            moveSource(target, i + 1);
        }
    } else if (kPrev == B && k == B && kNext == B) {
        // Among buttons only, a nudge parts the item from a neighbour: to the right puts a
        // separator before it, to the left one behind it.
        if (self)
            insertSeparator(this, si);
        else if (sourceNext)
            insertSeparator(target, i + 2);
        else if (i == -1 && same && si == 0)
            insertSeparator(target, 1);
        else if (!hasNext)
            moveSource(target, count > 0 && x < target->GetItemRect(0).left ? 0 : count);
        else
            moveSource(target, i + 1);
    } else {
        changed = false;
    }
    // The drag ends only now, as moveSource and removeSource read its index, and before the
    // rebuild, so onRebuilt finds no drag running.
    cancelDrag();
    if (!changed)
        return;
    target->RebuildButtons();
    // The catalogue is never tidied: its separator is what empty bars get.
    if (target != this && !isCatalogue())
        RebuildButtons();
}

std::vector<BarMenuEntry> CBaseBar::rightButtonMenu()
{
    // Customize mode and any drag end first, even when the menu then turns out to be empty.
    if (master_ && master_->customizing())
        master_->SetCustomizeMode(false);
    cancelDrag();
    if (!master_ || !contextMenuEnabled_)
        return {};
    return master_->barMenu();
}

} // namespace viewer
