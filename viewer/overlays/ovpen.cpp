// viewer/overlays/ovpen.cpp — the freehand pen annotation.

#include "viewer/overlays/ovpen.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovconvert.h"
#include "viewer/overlays/ovkind.h"

#include "platform/gdisurface.h"

#include <algorithm>
#include <limits>
#include <new>

namespace qzov {

namespace {

// Keeps a freehand annotation as a list of point strokes and carries it through input, drawing,
// erasing, copying and two stored forms. While the pen is in edit mode, button presses and moves
// feed the stroke that `current` points to; ending that stroke computes its bounds and widens the
// object rectangle. Points and bounds are in image pixels and are converted to view pixels for
// painting, hit tests and the tracker. The loading and copying code builds new strokes aside and
// takes them over at the end, so a failed read leaves the old ones in place. Several calls can
// delete the object, so their callers must not touch it afterwards.
const bool kPenRegistered = (registerOvKind(kOvPen, []() -> CqzOvBase* { return new CqzOvObjPen; }), true);

// Four 32-bit bounds and a 16-bit point count make 16 + 2 = 18 bytes; a point is two 32-bit
// values. Both constants must follow any change in WriteClassData, since the size calculation and
// the read check rest on them.
constexpr std::size_t kPenStrokeHeaderSize = 18;   // bounds and point count in the class data
constexpr std::size_t kPenPointSize = 8;

// Stands for "no bounds yet", which is what ComputeBounds leaves for a stroke without points.
bool allZero(const OvRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

OvRect unite(const OvRect& a, const OvRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

OvRect inflated(const OvRect& r, std::int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Counts in the class data are 16 bits wide, so 70000 becomes 65535. The size calculation and the
// writer both go through here and therefore agree on how much is stored.
std::size_t storedCount(std::size_t n) { return std::min<std::size_t>(n, std::numeric_limits<std::uint16_t>::max()); }

} // namespace

// ---- CStroke ----

const OvRuntimeClass CStroke::kClass{"CStroke", &COvSFBase::kClass};

void CStroke::ComputeBounds()
{
    if (points.empty()) {
        bounds = {};
        return;
    }
    // Starts from the first point and not from zero, or a stroke lying around (100,100) would get
    // bounds reaching back to the origin.
    bounds = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const OvPoint& p : points)
        bounds = unite(bounds, OvRect{p.x, p.y, p.x, p.y});
}

// ---- CqzOvObjPen ----

const OvRuntimeClass CqzOvObjPen::kClass{"CqzOvObjPen", &COvGraphicBase::kClass};

CqzOvObjPen::CqzOvObjPen()
{
    (void)kPenRegistered;
    typeCode = kOvPen;
    limits[0] = 1;
    limits[1] = 1000;
    resizable = 0;
    invertAllowed = 0;
}

CqzOvObjPen::~CqzOvObjPen()
{
    // Inside a destructor the virtual call resolves to this class's own Deactivate. An explicit
    // Deactivate beforehand clears penActive, so the work is not done twice.
    if (penActive)
        Deactivate();
}

const OvRuntimeClass* CqzOvObjPen::GetRuntimeClass() const { return &kClass; }

// Storing and loading must handle the fields in the same order: the base part, the stroke count,
// then per stroke a tag, four bounds, the point count and the x, y pairs.
void CqzOvObjPen::Serialize(OvArchive& ar)
{
    CqzOvBase::Serialize(ar);
    if (!isOvVersion(ovApp().writeVersion()))
        throwArchive(kArchiveBadClass);
    if (ar.isStoring()) {
        const std::size_t n = strokes.size();
        writeObjectCount(ar, n);
        for (std::size_t i = 0; i < n; ++i) {
            const CStroke& s = *strokes[i];
            writeObjectTag(ar, i, CStroke::kSchema, CStroke::kClass.name);
            if (s.points.size() > std::numeric_limits<std::uint16_t>::max())
                throwArchive(kArchiveGeneric);   // refused rather than cut short
            // Coordinates beyond the 16-bit fields are clamped, never wrapped.
            for (std::int32_t v : {s.bounds.left, s.bounds.top, s.bounds.right, s.bounds.bottom})
                ar.writeU16(static_cast<std::uint16_t>(conv::clampToInt16(v)));
            ar.writeU16(static_cast<std::uint16_t>(s.points.size()));
            for (const OvPoint& p : s.points) {
                ar.writeU16(static_cast<std::uint16_t>(conv::clampToInt16(p.x)));
                ar.writeU16(static_cast<std::uint16_t>(conv::clampToInt16(p.y)));
            }
        }
        return;
    }
    const std::uint32_t n = readObjectCount(ar);
    std::vector<std::unique_ptr<CStroke>> read;
    for (std::uint32_t i = 0; i < n; ++i) {
        readObjectTag(ar, i, CStroke::kSchema, CStroke::kClass.name);
        auto s = std::make_unique<CStroke>();
        // Sign-extends the stored 16 bits, so 0xFFFF comes back as -1. This matches the clamping
        // on the storing side, where 40000 is written as 32767 and read as 32767.
        const auto wide = [&] { return static_cast<std::int32_t>(static_cast<std::int16_t>(ar.readU16())); };
        s->bounds.left = wide();
        s->bounds.top = wide();
        s->bounds.right = wide();
        s->bounds.bottom = wide();
        const std::uint16_t count = ar.readU16();
        s->points.reserve(count);
        for (std::uint16_t k = 0; k < count; ++k) {
            // x is read in a statement of its own, which makes it plain that it precedes y in the
            // archive.
            const std::int32_t x = wide();
            s->points.push_back({x, wide()});
        }
        read.push_back(std::move(s));
    }
    // Reached after the whole list has been read; an exception on the way leaves the pen's strokes
    // untouched. `current` pointed into the replaced list and has to go with it.
    strokes = std::move(read);
    current = nullptr;
}

int CqzOvObjPen::Attach(COvHost* host)
{
    if (!CqzOvBase::Attach(host))
        return 0;
    return ovFinishAttach(*this);
}

void CqzOvObjPen::CopyFrom(const CqzOvBase& other)
{
    // Copying from itself or from another kind of annotation takes over the base attributes and
    // leaves the strokes alone.
    if (other.IsKindOf(&kClass) && &other != this)
        CopyStrokesFrom(static_cast<const CqzOvObjPen&>(other));
    else
        CqzOvBase::CopyFrom(other);
}

// Deep-copies the strokes before changing anything, so running out of memory returns 0 with both
// strokes and attributes as they were. The base copy is called by its qualified name, as the
// virtual CopyFrom would lead straight back here.
int CqzOvObjPen::CopyStrokesFrom(const CqzOvObjPen& other)
{
    std::vector<std::unique_ptr<CStroke>> copies;
    try {
        for (const auto& s : other.strokes)
            copies.push_back(std::make_unique<CStroke>(*s));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    strokes = std::move(copies);
    current = nullptr;
    CqzOvBase::CopyFrom(other);
    return 1;
}

int CqzOvObjPen::TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored)
{
    if (penActive)
        return 0;
    // Another object's edit is ended before this pen goes live. penActive is set only when the
    // base call returns a positive value.
    ovEndOtherEdit(*this);
    const int made = CqzOvBase::TrackCreate(interactive, programmatic, ignored);
    if (made > 0)
        penActive = 1;
    return made;
}

int CqzOvObjPen::Deactivate()
{
    if (!penActive)
        return 0;
    // The end of a running edit mode, without the deletion it may lead to:
    // the pen is on its way out already.
    if (editing) {
        // The running stroke is closed while the strokes still exist, because FinishStroke works
        // on the last list entry.
        FinishStroke();
        ovForgetEdit(*this);
    }
    strokes.clear();
    current = nullptr;
    penActive = 0;
    return CqzOvBase::Deactivate();
}

int CqzOvObjPen::CanBeginEdit() { return penActive && !editing ? 1 : 0; }

int CqzOvObjPen::BeginEdit()
{
    if (!penActive || editing || !COvHost::isLive(manager))
        return 0;
    // The selection is remembered before it is changed; EndEdit uses this index to select the
    // entry again or to delete it.
    editIndex = manager->selectedIndex();
    manager->selectEntry(editIndex, false);
    editing = 1;
    manager->setObjectUnderEdit(this);
    // The first stroke is opened here, so the first button press finds one already running and
    // adds no second. Later presses open their own.
    NewStroke();
    return 1;
}

// Closes the running stroke first, so that its bounds count in the size test below, then leaves
// edit mode and either keeps or deletes the pen.
int CqzOvObjPen::EndEdit(int, QzOvRepaint* repaint)
{
    if (!penActive || !editing || !COvHost::isLive(manager) || manager->objectUnderEdit() != this)
        return 0;
    FinishStroke();
    editing = 0;
    manager->setObjectUnderEdit(nullptr);
    // Host and index are copied to locals because the deletion below destroys this object together
    // with its members.
    COvHost* host = manager;
    const int index = editIndex;
    const OvRect r = objectRect.normalized();
    // Both sides must be below the minimum for the pen to go: a long flat line with almost no
    // height is kept.
    if ((r.width() < minimumWidth && r.height() < minimumHeight) || strokes.empty())
        return ovDeleteAfterEdit(host, index, repaint);   // the pen is gone from here on
    FillRepaintRecord(repaint);
    host->selectEntry(index, true);
    return 1;
}

bool CqzOvObjPen::Drawable() const { return visible && editable; }

int CqzOvObjPen::OnLButtonDown(std::uint32_t wParam, std::int32_t lParam)
{
    CqzOvBase::OnLButtonDown(wParam, lParam);
    // A stroke still running blocks a new one, so a second press without a release in between
    // returns 0.
    if (penActive && editing && !current && Drawable())
        return NewStroke();
    return 0;
}

int CqzOvObjPen::OnMouseMove(std::uint32_t, std::int32_t lParam)
{
    if (!penActive || !editing || !current || !Drawable())
        return 0;
    const auto word = static_cast<std::uint32_t>(lParam);
    if (!AddPoint(static_cast<std::int32_t>(word & 0xFFFF), static_cast<std::int32_t>(word >> 16)))
        return 0;
    const std::vector<OvPoint>& p = current->points;
    // AddPoint has just succeeded, so there is at least one point. For the first one, `from`
    // equals `to` and the working rectangle surrounds that single point.
    const OvPoint to = p.back(), from = p.size() > 1 ? p[p.size() - 2] : to;
    display.working = inflated(OvRect{from.x, from.y, to.x, to.y}.normalized(), lineWidth);
    // The new segment shows at once, before the next paint.
    if (plat::gdi::Dc* dc = ViewDc()) {
        OvDcState state(dc);
        if (state.saved()) {
            // The flag makes Draw paint just the end of each stroke. It must be reset right after,
            // or the next full paint would leave out all the earlier segments.
            lastSegment = 1;
            Draw();
            lastSegment = 0;
        }
    }
    return 1;
}

int CqzOvObjPen::OnLButtonUp(std::uint32_t wParam, std::int32_t lParam, QzOvRepaint* repaint)
{
    CqzOvBase::OnLButtonUp(wParam, lParam, repaint);
    if (!penActive || !Drawable())
        return 0;
    int result = 0;
    if (editing && current)
        result = FinishStroke() ? 1 : 0;
    // The repaint record is filled even when no stroke was running, while the result reports only
    // whether one was finished.
    FillRepaintRecord(repaint);
    return result;
}

int CqzOvObjPen::NewStroke()
{
    if (current)
        return 0;
    try {
        strokes.push_back(std::make_unique<CStroke>());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A plain pointer into the owned list. It survives growth of the vector, since the strokes
    // themselves live on the heap and only their owners move.
    current = strokes.back().get();
    return 1;
}

int CqzOvObjPen::FinishStroke()
{
    if (!current)
        return 0;
    CStroke* s = current;
    current = nullptr;
    s->ComputeBounds();
    // A click, or a stroke that never left its first point, leaves nothing.
    if (s->bounds.left == s->bounds.right && s->bounds.top == s->bounds.bottom) {
        strokes.pop_back();
        return 1;
    }
    RectAfterStroke(*s);
    return 1;
}

// Grows the object rectangle by one finished stroke. The all-zero cases are kept out of the union,
// as zeros would drag in the origin: {10,10,10,50} joined with {0,0,0,0} would give {0,0,10,50}. A
// first stroke replaces whatever rectangle was there.
void CqzOvObjPen::RectAfterStroke(const CStroke& s)
{
    const OvRect& b = s.bounds;
    if (strokes.size() == 1)
        objectRect = b;
    else if (!b.isEmpty() && !objectRect.isEmpty())
        objectRect = unite(b, objectRect);
    else if (allZero(b))
        ;   // kept
    else if (allZero(objectRect))
        objectRect = b;
    else
        objectRect = unite(b, objectRect);
    if (COvTracking* t = tracker())
        t->rect = ImageToView(objectRect);
}

int CqzOvObjPen::AddPoint(std::int32_t x, std::int32_t y)
{
    if (!current)
        return 0;
    try {
        current->points.push_back(ViewToImage(OvPoint{x, y}));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Removes one segment per call, the first that meets the eraser. The eraser is the display's
// working rectangle; the point passed in is not used. Hit tests run in view pixels.
int CqzOvObjPen::EraseAt(OvPoint, OvRect* changed)
{
    const OvRect eraser = ImageToView(display.working.normalized()).normalized();
    const OvRect hitArea = inflated(eraser, 1);
    const std::int32_t half = lineWidth / 2;
    bool erased = false;
    OvRect area;
    for (std::size_t k = 0; k < strokes.size();) {
        CStroke& s = *strokes[k];
        std::vector<OvPoint>& p = s.points;
        // Walks from the last segment to the first, where segment i joins points i-1 and i. Fewer
        // than two points start at 0 and skip the loop, which also keeps the unsigned index from
        // wrapping.
        for (std::size_t i = p.size() >= 2 ? p.size() - 1 : 0; i >= 1 && !erased; --i) {
            const OvRect segment = inflated(OvRect{p[i - 1].x, p[i - 1].y, p[i].x, p[i].y}.normalized(), half);
            const OvRect inView = ImageToView(segment).normalized();
            const OvRect test = inflated(inView, 1);
            if (!test.intersects(hitArea))
                continue;
            area = test;
            // The repaint area reaches to the neighbouring points, because dropping point i also
            // removes the segment from i to i+1.
            if (i >= 2)
                area = unite(area, inflated(ImageToView(OvRect{p[i - 2].x, p[i - 2].y, p[i - 2].x, p[i - 2].y}), 1));
            if (i + 1 < p.size())
                area = unite(area, inflated(ImageToView(OvRect{p[i + 1].x, p[i + 1].y, p[i + 1].x, p[i + 1].y}), 1));
            // The tail becomes a stroke of its own. With points 0 to 4 and a hit at i = 2, the new
            // stroke takes 3 and 4, the old one keeps 0 and 1, and point 2 is dropped. The tail is
            // added before the old stroke is cut, so a failed allocation loses nothing.
            if (i + 1 < p.size()) {
                std::unique_ptr<CStroke> rest;
                try {
                    rest = std::make_unique<CStroke>();
                    rest->points.assign(p.begin() + static_cast<std::ptrdiff_t>(i + 1), p.end());
                    rest->ComputeBounds();
                    strokes.push_back(std::move(rest));
                } catch (const std::bad_alloc&) {
                    return 0;   // the strokes are as they were
                }
            }
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i), p.end());
            erased = true;
        }
        CStroke& visited = *strokes[k];
        // One remaining point has no segment to draw, so the stroke is removed. k stays put then,
        // since the next stroke has moved into its place.
        if (visited.points.size() <= 1) {
            if (current == &visited)
                current = nullptr;
            strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            visited.points.shrink_to_fit();
            ++k;
        }
        if (erased)
            break;
    }
    if (strokes.empty()) {
        // Reported before the deletion, while objectRect can still be read.
        if (changed)
            *changed = objectRect;
        if (!COvHost::isLive(manager))
            return 0;
        COvHost* host = manager;
        host->selectEntry(host->indexOf(this), true);
        return host->deleteSelected(nullptr);   // the pen is gone from here on
    }
    if (!erased)
        return 0;
    // Starts inverted so that the first real bounds replace it: with {10,20,30,40} the union is
    // {10,20,30,40}. The rectangle is built anew because erasing can shrink it.
    OvRect united{32767, 32767, 0, 0};
    for (const auto& s : strokes) {
        s->ComputeBounds();
        if (!allZero(s->bounds))
            united = unite(united, s->bounds);
    }
    objectRect = united;
    if (COvTracking* t = tracker())
        t->rect = ImageToView(objectRect);
    // The caller receives the area in image pixels, while the manager's invalidation takes it in
    // view pixels.
    if (changed)
        *changed = ViewToImage(area).normalized();
    if (COvHost::isLive(manager))
        manager->invalidate(display.window, area, true);
    return 1;
}

std::uint32_t CqzOvObjPen::GetOptions() const
{
    // The base's answer for this bit is discarded and replaced by `movable` alone.
    std::uint32_t o = CqzOvBase::GetOptions() & ~kOptionMoveResize;
    return movable ? o | kOptionMoveResize : o;
}

int CqzOvObjPen::SetOptions(std::uint32_t options)
{
    CqzOvBase::SetOptions(options);
    // The bit moves the pen; it is never sized.
    SetResizable(0);
    return 1;
}

// On an attached pen the record must bring points, which become a single new stroke. On an
// unattached one the points are ignored and the strokes are just cleared.
int CqzOvObjPen::SetAttributes(const QzOvAttributes* r)
{
    if (!r) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    const bool attached = COvHost::isLive(manager) && attachedToManager;
    // The count is taken as signed 16 bits: 40000 turns into -25536 and is refused below when the
    // pen is attached.
    const auto count = static_cast<std::int16_t>(r->penPointCount);
    const OvPenPoint* entries = r->penPoints.get();
    if (attached && (count <= 0 || !entries)) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    // Memory is reserved before the base attributes change, so a failure here leaves the pen as it
    // was.
    std::unique_ptr<CStroke> stroke;
    if (attached) {
        try {
            stroke = std::make_unique<CStroke>();
            stroke->points.reserve(static_cast<std::size_t>(count));
        } catch (const std::bad_alloc&) {
            RecordError(kErrUserDataAlloc, 872);
            return 0;
        }
    }
    if (!CqzOvBase::SetAttributes(r))
        return 0;
    strokes.clear();
    current = nullptr;
    if (!stroke)
        return 1;
    // Each entry packs x in its low and y in its high 16 bits.
    for (std::int16_t i = 0; i < count; ++i) {
        // A packed value of 0x00140005 gives x = 5 and y = 20. Going through unsigned keeps the
        // shift from spreading a sign bit into y.
        const auto packed = static_cast<std::uint32_t>(entries[i].x);
        stroke->points.push_back({static_cast<std::int32_t>(packed & 0xFFFF), static_cast<std::int32_t>(packed >> 16)});
    }
    stroke->ComputeBounds();
    strokes.push_back(std::move(stroke));
    return 1;
}

void CqzOvObjPen::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    const OvRect old = objectRect;
    if (old == OvRect{left, top, right, bottom})
        return;
    // A move from left 10, top 10 to left 20, top 15 shifts each point by 10 and 5. Bounds are
    // shifted along instead of being computed again.
    const std::int32_t dx = left - old.left, dy = top - old.top;
    for (const auto& s : strokes) {
        for (OvPoint& p : s->points)
            p = {p.x + dx, p.y + dy};
        if (!s->points.empty())
            s->bounds = {s->bounds.left + dx, s->bounds.top + dy, s->bounds.right + dx, s->bounds.bottom + dy};
    }
    // Moved by the change of its left and top edges; its size is its strokes'.
    CqzOvBase::SetRect(left, top, left + old.width(), top + old.height());
}

void CqzOvObjPen::Draw()
{
    if (!penActive)
        return;
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    // Saves the device context's state around the pen and raster mode changes; without a saved
    // state nothing is drawn.
    OvDcState state(dc);
    if (!state.saved())
        return;
    dc->selectPen(plat::gdi::DcPen{plat::gdi::PS_SOLID, lineWidth, lineColor});
    dc->setROP2(ovKindRop(*this));
    DrawSegments(*dc);
}

void CqzOvObjPen::DrawSegments(plat::gdi::Dc& dc)
{
    for (const auto& s : strokes) {
        const std::vector<OvPoint>& p = s->points;
        if (p.empty() || (lastSegment && p.size() < 2))
            continue;
        // In last-segment mode drawing starts at the last but one point; strokes with fewer than
        // two points were skipped above, so the subtraction cannot wrap.
        const std::size_t first = lastSegment ? p.size() - 2 : 0;
        const OvPoint a = ImageToView(p[first]);
        dc.moveTo(a.x, a.y);
        for (std::size_t i = first + 1; i < p.size(); ++i) {
            const OvPoint b = ImageToView(p[i]);
            dc.lineTo(b.x, b.y);
        }
    }
}

std::string CqzOvObjPen::GetKindName() const { return ovApp().String(1156); }
std::string CqzOvObjPen::GetKindText() const { return ovApp().String(1157); }

int CqzOvObjPen::GetClassDataSize() const
{
    // Begins with the 2 bytes of the stroke count. One stroke of three points gives 2 + 18 + 24 =
    // 44.
    std::size_t size = 2;
    const std::size_t n = storedCount(strokes.size());
    for (std::size_t i = 0; i < n; ++i)
        size += kPenStrokeHeaderSize + kPenPointSize * storedCount(strokes[i]->points.size());
    return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

// Takes no length, so the buffer must hold at least GetClassDataSize bytes, asked for with the
// strokes unchanged since.
void CqzOvObjPen::WriteClassData(plat::BYTE* buffer)
{
    if (!buffer)
        return;
    OvClassDataWriter out(buffer);
    const std::size_t n = storedCount(strokes.size());
    out.u16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const CStroke& s = *strokes[i];
        for (std::int32_t v : {s.bounds.left, s.bounds.top, s.bounds.right, s.bounds.bottom})
            out.i32(v);
        const std::size_t points = storedCount(s.points.size());
        out.u16(static_cast<std::uint16_t>(points));
        for (std::size_t k = 0; k < points; ++k) {
            out.i32(s.points[k].x);
            out.i32(s.points[k].y);
        }
    }
}

// Appends the strokes read to those already present. A record that ends early returns 0 before any
// stroke is added.
int CqzOvObjPen::ReadClassData(const plat::BYTE* buffer, std::size_t size)
{
    OvClassDataReader in(buffer, size);
    std::uint16_t n = 0;
    if (!in.u16(n))
        return 0;
    std::vector<std::unique_ptr<CStroke>> read;
    for (std::uint16_t i = 0; i < n; ++i) {
        std::unique_ptr<CStroke> s;
        std::uint16_t points = 0;
        try {
            s = std::make_unique<CStroke>();
            read.reserve(n);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        OvRect& b = s->bounds;
        if (!in.i32(b.left) || !in.i32(b.top) || !in.i32(b.right) || !in.i32(b.bottom) || !in.u16(points))
            return 0;
        // The count is believed only as far as the record holds points.
        if (in.left() < kPenPointSize * points)
            return 0;
        s->points.resize(points);
        // The reads need no check here: the test above made sure that 8 bytes per point are left.
        for (OvPoint& p : s->points) {
            in.i32(p.x);
            in.i32(p.y);
        }
        read.push_back(std::move(s));
    }
    for (auto& s : read)
        strokes.push_back(std::move(s));
    return 1;
}

} // namespace qzov
