// viewer/overlays/manager.cpp — the annotation manager's lists, hit test,
// selection, stacking and drawing.

#include "viewer/overlays/manager.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/tracker.h"

#include "platform/slot.h"

#include <algorithm>
#include <cstdlib>

namespace qzov {

// Keeps one page's annotations in three parallel lists and answers hits, selection, stacking and
// drawing from them. Index 0 is drawn first, so hit tests run from the end of the list down. The
// selection is an index plus the active flag of the annotation it names; currentSelection checks
// it again at each use. The list holds raw pointers that the manager owns, so entries pass the
// live check before they are used. Stacking takes an entry out, puts it in elsewhere and selects
// it again.
CqzOvManager::CqzOvManager()
{
    handle_ = plat::Slot<CqzOvManager>::adopt(this).id();
    // A new page starts the stamp choice and the defaults lookup afresh.
    ovApp().lastDefaultIndex = -1;
    ovApp().currentStampIndex = 0;
}

CqzOvManager::~CqzOvManager()
{
    initialised = 0;
    plat::Slot<CqzOvManager>::fromId(handle_).release();
    for (CqzOvBase* a : annotations)
        if (isAnnotation(a))
            delete a;
    annotations.clear();
    names.clear();
    imageNumbers.clear();
}

CqzOvManager* CqzOvManager::fromHandle(QZOV_HANDLE handle)
{
    // A manager counts once initialised is 1, which the constructor does not set.
    CqzOvManager* m = handle ? plat::Slot<CqzOvManager>::fromId(handle).get() : nullptr;
    return m && m->initialised == 1 ? m : nullptr;
}

bool CqzOvManager::isAnnotation(const CqzOvBase* a) { return a && CqzOvBase::isLive(a); }

CqzOvBase* CqzOvManager::at(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    CqzOvBase* a = annotations[static_cast<std::size_t>(index)];
    return isAnnotation(a) ? a : nullptr;
}

// Goes from the top down. Without a rectangle the first active entry is the answer. With one,
// preferSelected holds an unselected hit back: if 4 is hit unselected and 2 is hit and active, the
// result is 2, without preferSelected 4.
int CqzOvManager::hitTest(const OvRect* working, const QzOvDisplayInfo* info, bool preferSelected, bool ignoreRect)
{
    int unselectedHit = -1;
    for (int i = count() - 1; i >= 0; --i) {
        CqzOvBase* a = annotations[static_cast<std::size_t>(i)];
        if (!a)
            continue;
        if (!isAnnotation(a))
            return -1;
        if (info)
            a->SetDisplayInfo(*info);
        if (!working || ignoreRect) {
            if (a->IsActive())
                return i;
            continue;
        }
        a->display.working = *working;
        if (!a->HitTest(*working))
            continue;
        if (a->IsActive() || !preferSelected)
            return i;
        if (unselectedHit < 0)
            unselectedHit = i;
    }
    return unselectedHit;
}

// Asking can change the selection: an entry hidden or made unselectable in the meantime is
// deactivated and the index becomes -1.
int CqzOvManager::currentSelection()
{
    if (selected < 0)
        return selected;
    CqzOvBase* a = at(selected);
    if (selected >= count() || !a || !a->IsVisible() || !a->IsSelectable()) {
        if (a)
            a->SetActive(false);
        selected = -1;
    }
    return selected;
}

bool CqzOvManager::selectIndex(int index, bool select, bool redraw)
{
    if (annotations.empty())
        return false;
    index = std::clamp(index, 0, count() - 1);
    const int current = currentSelection();
    // Unselecting 5 while 2 is selected is already done: the answer is true and nothing changes.
    if ((select && current == index) || (!select && current != index))
        return true;
    CqzOvBase* a = at(index);
    if (!a || !a->IsVisible() || !a->IsSelectable())
        return false;
    selected = select ? index : -1;
    a->SetActive(select);
    a->OnSelect(select ? 1 : 0);
    if (redraw)
        a->Invalidate(nullptr);
    return true;
}

void CqzOvManager::append(CqzOvBase* a) { insertAt(count(), a); }

int CqzOvManager::indexOf(const CqzOvBase* a)
{
    const auto it = std::find(annotations.begin(), annotations.end(), a);
    // A null pointer must not find one of the empty entries.
    return a && it != annotations.end() ? static_cast<int>(it - annotations.begin()) : -1;
}

std::string CqzOvManager::makeName() { return generateOvName(*this); }

int CqzOvManager::deleteSelected(QzOvRepaint* repaint, CqzOvBase** refused)
{
    // From the end, so a removal leaves the indexes still to come as they are. An entry that may
    // not be deleted stops the walk; those deleted above it are gone by then.
    for (int i = count() - 1; i >= 0; --i) {
        CqzOvBase* a = at(i);
        if (!a || !a->IsActive() || !a->display.interactive)
            continue;
        if (!a->IsDeletable()) {
            if (refused)
                *refused = a;
            return 0;
        }
        a->savedRect = a->objectRect;
        a->FillRepaintRecord(repaint);
        // Unselected while its index still names it; the object goes last, when neither the lists
        // nor editing point to it.
        selectIndex(i, false, true);
        a->Deactivate();
        removeAt(i);
        if (editing == a)
            editing = nullptr;
        delete a;
    }
    return 1;
}

void CqzOvManager::insertAt(int index, CqzOvBase* a)
{
    const auto i = static_cast<std::size_t>(std::clamp(index, 0, count()));
    annotations.insert(annotations.begin() + static_cast<std::ptrdiff_t>(i), a);
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(std::min(i, names.size())), a ? a->GetName() : "");
    imageNumbers.insert(imageNumbers.begin() + static_cast<std::ptrdiff_t>(std::min(i, imageNumbers.size())),
                        imageNumber);
}

// The object is not deleted but handed to the caller. The selected index is not moved along,
// neither here nor in insertAt.
CqzOvBase* CqzOvManager::removeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    const auto i = static_cast<std::size_t>(index);
    CqzOvBase* a = annotations[i];
    annotations.erase(annotations.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < names.size())
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < imageNumbers.size())
        imageNumbers.erase(imageNumbers.begin() + static_cast<std::ptrdiff_t>(i));
    return a;
}

namespace {

bool visibleEntry(const CqzOvManager& m, int i)
{
    const CqzOvBase* a = m.at(i);
    return a && a->IsVisible();
}

} // namespace

// With entries 0 to 3 and 2 hidden, 1 leads to 3 and 3 wraps to 0.
int CqzOvManager::nextVisible(int c) const
{
    const int last = count() - 1;
    if (c >= 0 && c < last)
        for (int i = c + 1; i <= last; ++i)
            if (visibleEntry(*this, i))
                return i;
    // Nothing selected, the top reached, or nothing visible above: from the bottom.
    for (int i = 0; i <= last; ++i)
        if (visibleEntry(*this, i))
            return i;
    return c;
}

int CqzOvManager::previousVisible(int c) const
{
    const int last = count() - 1;
    if (c > 0 && c <= last)
        for (int i = c - 1; i >= 0; --i)
            if (visibleEntry(*this, i))
                return i;
    for (int i = last; i >= 0; --i)
        if (visibleEntry(*this, i))
            return i;
    return c;
}

bool CqzOvManager::zOrder(bool up, std::uint16_t steps)
{
    const int n = count();
    if (n == 1)
        return true;
    const int target = hitTest(nullptr, nullptr, true, true);
    if (target < 0)
        return false;
    // No steps means all the way. In a list of 5, entry 1 goes up by 2 to 3, up by 0 to 4, and
    // down by 3 to 0.
    const int s = steps >= n ? n - 1 : steps;
    const int last = n - 1;
    const int place = up ? (s == 0 || target + s > last ? last : target + s) : (s == 0 || target < s ? 0 : target - s);
    const int oldSelection = currentSelection();
    // place counts in the finished list: after the removal, inserting there gives the entry just
    // that index.
    CqzOvBase* a = removeAt(target);
    insertAt(place, a);
    // The selection follows the annotation.
    if (oldSelection >= 0)
        selectIndex(oldSelection, false, false);
    selectIndex(place, true, false);
    a->Invalidate(nullptr);
    return true;
}

namespace {

// The annotation's rectangle as the draw test sees it: turned by the view's
// and the annotation's angle about its top-left corner.
bool turnForDrawTest(OvRect& r, int angle)
{
    // A 40 by 10 rectangle at (100, 200) turned by 90 becomes left 100, top 160, right 110, bottom
    // 200.
    const std::int32_t l = r.left, t = r.top, w = std::abs(r.width()), h = std::abs(r.height());
    switch (angle) {
    case 0: return true;
    case 90: r = OvRect{l, t - w, l + h, t}; return true;
    case 180: r = OvRect{l - w, t - h, l, t}; return true;
    case 270: r = OvRect{l - h, t, l, t + w}; return true;
    default: return false;
    }
}

} // namespace

bool CqzOvManager::draw(const QzOvDisplayInfo& info)
{
    const std::int32_t num = info.scaleNumerator ? info.scaleNumerator : 1;
    const std::int32_t den = info.scaleDenominator ? info.scaleDenominator : 1;
    const OvRect area = info.working.normalized();
    const int n = count();
    // The round past the end takes the annotation in creation, which so lies on top.
    for (int i = 0; i <= n; ++i) {
        CqzOvBase* a = nullptr;
        if (i < n) {
            a = annotations[static_cast<std::size_t>(i)];
            if (!a)
                continue;
            if (!isAnnotation(a))
                return false;
        } else if (!(a = inCreation) || !isAnnotation(a)) {
            break;
        }
        if (!a->IsVisible() || !a->IsSelectable())
            continue;
        const QzOvDisplayInfo kept = a->display;
        a->SetDisplayInfo(info);
        if (info.interactive && a->tracker())
            a->tracker()->rect = a->ImageToView(a->objectRect);
        if (info.interactive && a == objectUnderEdit())
            a->FollowView(kept);

        OvRect test = a->objectRect.normalized();
        // 270 and 180 add up to 450, which counts as 90. At an angle that is no quarter turn the
        // annotation is not drawn.
        bool drawn = a->GetRotateWithImage() || turnForDrawTest(test, (info.rotation + a->GetOrientation()) % 360);
        if (drawn) {
            // A level or upright line has no height or width; one pixel gives the overlap test an
            // area.
            if (test.width() == 0)
                test.right = test.left + 1;
            if (test.height() == 0)
                test.bottom = test.top + 1;
            const std::int32_t half = a->GetLineWidth() / 2;
            // Handles have a fixed size in the view, so the margin goes through the inverse scale:
            // at 1 to 2 it doubles.
            const std::int32_t handles = (RectTracker::kHandleSize + 1) * den / num;
            const std::int32_t by = half + handles;
            test = OvRect{test.left - by, test.top - by, test.right + by, test.bottom + by};
            if (test.intersects(area))
                a->Draw();
        }
        if (!info.interactive)
            a->display = kept;
    }
    // Drawn last, so no annotation covers the handles.
    const int s = currentSelection();
    if (CqzOvBase* a = at(s); a && info.interactive && a->IsVisible() && a->IsSelectable() && !a->tracking &&
                              !a->moving)
        a->DrawTracker();
    return true;
}

} // namespace qzov
