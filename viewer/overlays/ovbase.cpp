// viewer/overlays/ovbase.cpp — the annotation base classes.

#include "viewer/overlays/ovbase.h"

#include "viewer/engines/manager/devicecontext.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovpropdialog.h"

#include "platform/gdisurface.h"
#include "platform/viewservices.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>

namespace qzov {

namespace {

// Never destroyed: the library state's defaults leave the registry while
// the process's statics are torn down, in whatever order that comes.
std::unordered_set<const void*>& liveHosts()
{
    static auto* hosts = new std::unordered_set<const void*>;
    return *hosts;
}

std::unordered_set<const void*>& liveAnnotations()
{
    // Holds addresses only. Looking one up does not touch the object behind it, so a pointer to a
    // destroyed annotation can be tested.
    static auto* annotations = new std::unordered_set<const void*>;
    return *annotations;
}

// Null until setTrackerMaker installs a maker; until then MakeTracker fails, and with it
// TrackCreate.
TrackerMaker g_trackerMaker = nullptr;


// The archive's coordinate scale: values per image side.
constexpr std::int64_t kArchiveScale = 100000;
// The farthest a record's rectangle may reach from the image's origin, so
// that its sides and the tracker's handles around it stay within 32 bits.
constexpr std::int32_t kMostRecordCoordinate = 1 << 29;

std::int32_t checkedInt32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throwArchive(kArchiveGeneric);   // a value that does not fit the field is refused, never wrapped
    return static_cast<std::int32_t>(v);
}

// Stands in 1 for a zero scale term, so that the divisions by it are defined.
std::int32_t scaleOf(std::int32_t v) { return v == 0 ? 1 : v; }

// Archive flag bits.
constexpr std::uint32_t kFlagTransparent = 0x01;
constexpr std::uint32_t kFlagRotateWithImage = 0x02;
constexpr std::uint32_t kFlagLiveTracking = 0x04;
constexpr std::uint32_t kFlagResizable = 0x08;
constexpr std::uint32_t kFlagMovable = 0x10;
constexpr std::uint32_t kFlagDeletable = 0x20;
constexpr std::uint32_t kFlagVisible = 0x40;
constexpr std::uint32_t kFlagTextOption = 0x80;

// Brings the larger (or smaller) of a and b to the limit when it lies on
// the wrong side; a move shifts both, otherwise only that edge moves.
void bringEdge(std::int32_t& a, std::int32_t& b, bool larger, bool atLeast, std::int32_t limit, bool move)
{
    // Picks the edge by value, not by name, so rectangles dragged leftwards or upwards work too.
    // Take a = -50, b = -10 and a lower limit of 2 for the larger one: b is 12 short. A move gives
    // -38 and 2, a resize gives -50 and 2.
    std::int32_t& edge = larger ? (a >= b ? a : b) : (a <= b ? a : b);
    const bool beyond = atLeast ? edge < limit : edge > limit;
    if (!beyond)
        return;
    const std::int32_t delta = limit - edge;
    if (move) {
        a += delta;
        b += delta;
    } else {
        edge = limit;
    }
}

// Keeps at least 2 units of overlap with the bounds. For bounds from 0 to 100 the larger edge may
// not fall below 2, nor the smaller one rise above 98; the rectangle may otherwise hang outside.
void keepTouching(OvRect& r, const OvRect& bounds, bool move)
{
    bringEdge(r.left, r.right, true, true, bounds.left + 2, move);
    bringEdge(r.top, r.bottom, true, true, bounds.top + 2, move);
    bringEdge(r.left, r.right, false, false, bounds.right - 2, move);
    bringEdge(r.top, r.bottom, false, false, bounds.bottom - 2, move);
}

} // namespace

std::int32_t roundOvHalfAway(double v) noexcept
{
    // The cast truncates towards zero, so adding half in the direction of the sign rounds: 2.5
    // becomes 3, -2.5 becomes -3, and 0 goes through -0.5 back to 0. Results outside 32 bits stop
    // at the nearest limit, because casting them would be undefined.
    const double r = v > 0 ? v + 0.5 : v - 0.5;
    if (r >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Makes a name exactly eight characters long by cutting or by adding zeros on the right: "12"
// becomes "12000000", and an empty name becomes eight zeros.
std::string padOvName(std::string_view name)
{
    std::string out(name.substr(0, 8));
    out.resize(8, '0');
    return out;
}

// Walks up the base chain comparing addresses, so a class must have a single OvRuntimeClass
// object. A class counts as derived from itself; a null argument gives false.
bool OvRuntimeClass::derivesFrom(const OvRuntimeClass* other) const noexcept
{
    for (const OvRuntimeClass* c = this; c; c = c->base)
        if (c == other)
            return true;
    return false;
}

// ---- the manager side ----

COvHost::COvHost() { liveHosts().insert(this); }
COvHost::~COvHost() { liveHosts().erase(this); }
// Tests a pointer without following it. The annotations keep a plain pointer to their host and ask
// this before each use, since the host may be destroyed before them.
bool COvHost::isLive(const COvHost* host) noexcept { return host && liveHosts().count(host) != 0; }
void COvHost::invalidate(plat::WindowHandle, const OvRect&, bool) {}
// Image 0 with an empty list.
std::string COvHost::makeName() { return "00000001"; }
// A bare host keeps no list, so the index queries answer -1 and the calls that would change a
// selection do nothing.
int COvHost::selectedIndex() { return -1; }
int COvHost::indexOf(const CqzOvBase*) { return -1; }
void COvHost::selectEntry(int, bool) {}
CqzOvBase* COvHost::objectUnderEdit() const { return nullptr; }
void COvHost::setObjectUnderEdit(CqzOvBase*) {}
int COvHost::deleteSelected(QzOvRepaint*) { return 0; }

// Hands back the previous maker, so a caller that replaces it for a while can put it back.
TrackerMaker setTrackerMaker(TrackerMaker maker) noexcept { return std::exchange(g_trackerMaker, maker); }

// ---- COvSFBase ----

// The root answers the framework's base class.
const OvRuntimeClass COvSFBase::kClass{"CObject", nullptr};

COvSFBase::COvSFBase() { ResetFileState(); }
COvSFBase::~COvSFBase() = default;

// Returns to the detached state. The file pointer is merely forgotten, not closed, and
// shrink_to_fit asks for the record's memory to be given back, which clear alone would not do.
void COvSFBase::ResetFileState()
{
    areaWidth = areaHeight = areaX = areaY = 0;
    data.clear();
    data.shrink_to_fit();
    writePosition = -1;
    formatCode = storedCodePage = fontId = sizeCode = 0;
    objectKind = 0xFF;
    attached_ = 0;
    file_ = nullptr;
    textCodePage = kOemCodePage;
}

void COvSFBase::AttachToFile(CFileObject* file)
{
    // Bytes left from an earlier record would otherwise be taken for data of the new file.
    data.clear();
    file_ = file;
    attached_ = 1;
}

void COvSFBase::DetachFromFile()
{
    data.clear();
    ResetFileState();
}

const OvRuntimeClass* COvSFBase::GetRuntimeClass() const { return &COvSFBase::kClass; }
void COvSFBase::Serialize(OvArchive&) {}
int COvSFBase::HasFileData() const { return 0; }

// The record transfers of the structured-field form live in ovsfbase.cpp.

int COvSFBase::FillGraphicsRecord(std::uint16_t length, plat::BYTE* out)
{
    constexpr std::size_t kPrefix = 22;
    // The payload goes behind a 22-byte prefix that this method leaves untouched, so out must hold
    // 22 + length bytes. A length that differs from the held data drops the whole file state, the
    // attachment included, and not just this record.
    if (!out || data.size() != length) {
        ResetFileState();
        return 0;
    }
    if (!data.empty())
        std::memcpy(out + kPrefix, data.data(), data.size());
    return 1;
}

void COvSFBase::PutRecordLength(plat::BYTE* out, std::uint16_t length)
{
    if (!out)
        return;
    // High byte first, unlike the little-endian archive: 300 is stored as 0x01 0x2C.
    out[0] = static_cast<plat::BYTE>(length >> 8);
    out[1] = static_cast<plat::BYTE>(length & 0xFF);
}

int COvSFBase::NewGraphicsRecord(std::vector<plat::BYTE>& out, bool longPrefix)
{
    // Only sizes and zeroes the buffer; the held data is not copied in here. With 10 data bytes
    // the result is 32 bytes long, or 36 with the long prefix.
    out.assign((longPrefix ? 26u : 22u) + data.size(), 0);
    return 1;
}

int COvSFBase::WriteStructuredFields() { return 0; }
int COvSFBase::ReadRecordData() { return 0; }
std::string COvSFBase::GetName() const { return {}; }
void COvSFBase::SetName(std::string_view) {}
std::uint8_t COvSFBase::GetObjectKind() const { return objectKind; }
std::uint16_t COvSFBase::GetTypeCode() const { return 0; }
std::uint16_t COvSFBase::GetStoredTypeCode() const { return 0; }
int COvSFBase::ReadStructuredFields() { return 0; }

// ---- CqzOvBase ----

const OvRuntimeClass CqzOvBase::kClass{"CqzOvBase", &COvSFBase::kClass};

// The constructor and destructor keep the registry in step with the objects' lifetimes; isLive and
// fromLive rest on that.
CqzOvBase::CqzOvBase() { liveAnnotations().insert(this); }

CqzOvBase::~CqzOvBase() { liveAnnotations().erase(this); }

bool CqzOvBase::isLive(const void* object) noexcept { return object && liveAnnotations().count(object) != 0; }

// Turns an untyped pointer back into an annotation only after finding it in the registry. The
// registry holds CqzOvBase addresses, so the pointer must have been made from a CqzOvBase pointer
// for the cast to be right.
CqzOvBase* CqzOvBase::fromLive(void* object) noexcept
{
    return isLive(object) ? static_cast<CqzOvBase*>(object) : nullptr;
}

const OvRuntimeClass* CqzOvBase::GetRuntimeClass() const { return &kClass; }

// Stores or loads the base attributes in one fixed order; both halves must change together. The
// record carries no version of its own: loading also goes by ovApp().writeVersion(), which has to
// match the data beforehand. With a version that isOvVersion refuses, nothing is read or written.
void CqzOvBase::Serialize(OvArchive& ar)
{
    const std::uint32_t version = ovApp().writeVersion();
    if (!isOvVersion(version))
        return;
    // There are two ways to make positions survive a change of image size. Version 20022 stores
    // coordinates as fractions of the image, in units of 1/100000; the others store the image's
    // size with plain pixel coordinates, which AfterLoad rescales.
    const bool keepsImageSize = version != kOvVersion20022;
    const COvHost* host = COvHost::isLive(manager) ? manager : nullptr;
    // Scaling divides by the image's sides, so it needs a live host with both sizes above zero.
    // Loading must therefore already have its manager set to undo the scaling.
    const bool scaled = !keepsImageSize && host && host->imageWidth() > 0 && host->imageHeight() > 0;
    if (ar.isStoring()) {
        if (keepsImageSize) {
            ar.writeI32(host ? host->imageWidth() : storedImageWidth);
            ar.writeI32(host ? host->imageHeight() : storedImageHeight);
        }
        ar.writeU32(fillColor);
        ar.writeU32(lineColor);
        ar.writeU32(lineWidth);
        ar.writeU32(headLength);
        ar.writeU32(headAngle);
        // Packs the switches into one word. The selectable and editable switches have no bit here;
        // loading sets both.
        std::uint32_t flags = 0;
        if (transparent) flags |= kFlagTransparent;
        if (rotateWithImage) flags |= kFlagRotateWithImage;
        if (liveTracking) flags |= kFlagLiveTracking;
        if (resizable) flags |= kFlagResizable;
        if (movable) flags |= kFlagMovable;
        if (deletable) flags |= kFlagDeletable;
        if (visible) flags |= kFlagVisible;
        if (textOption) flags |= kFlagTextOption;
        ar.writeU32(flags);
        const std::int32_t coords[4] = {objectRect.left, objectRect.top, objectRect.right, objectRect.bottom};
        for (int i = 0; i < 4; ++i) {
            // Even entries are x values and go by the width, odd ones are y values and go by the
            // height. A left of 300 in an image 1200 wide is stored as 300 * 100000 / 1200 =
            // 25000.
            std::int64_t v = coords[i];
            if (scaled)   // 64-bit products: images above 21474 pixels no longer overflow
                v = v * kArchiveScale / (i % 2 == 0 ? host->imageWidth() : host->imageHeight());
            ar.writeI32(checkedInt32(v));
        }
        // The size field has 16 bits. The methods here that fill userData take a 16-bit size
        // themselves, so the cast loses nothing from them.
        ar.writeU16(static_cast<std::uint16_t>(userData.size()));
        if (!userData.empty())
            ar.writeBytes(userData.data(), userData.size());
        ar.writeString(name);
        return;
    }
    // Fields are overwritten as they are read, so an archive exception part of the way leaves a
    // half-loaded object that the caller should discard.
    if (keepsImageSize) {
        storedImageWidth = ar.readI32();
        storedImageHeight = ar.readI32();
    }
    fillColor = ar.readU32();
    lineColor = ar.readU32();
    lineWidth = static_cast<std::uint16_t>(ar.readU32());
    // The cap is applied before narrowing to 16 bits. The other way round, a stored 65537 would
    // shrink to 1 and pass as a valid length.
    headLength = static_cast<std::uint16_t>(std::min<std::uint32_t>(ar.readU32(), MostHeadLength()));
    headAngle = static_cast<std::uint16_t>(ar.readU32());
    const std::uint32_t flags = ar.readU32();
    transparent = (flags & kFlagTransparent) ? 1 : 0;
    rotateWithImage = (flags & kFlagRotateWithImage) ? 1 : 0;
    liveTracking = (flags & kFlagLiveTracking) ? 1 : 0;
    // Set directly and not through SetResizable, so a tracker that already exists does not have
    // its style changed by loading.
    resizable = (flags & kFlagResizable) ? 1 : 0;
    movable = (flags & kFlagMovable) ? 1 : 0;
    deletable = (flags & kFlagDeletable) ? 1 : 0;
    visible = (flags & kFlagVisible) ? 1 : 0;
    textOption = (flags & kFlagTextOption) ? 1 : 0;
    std::int32_t coords[4];
    for (int i = 0; i < 4; ++i) {
        // Undoes the stored fraction: 25000 in an image 1200 wide gives 25000 * 1200 / 100000 =
        // 300. The product is formed in 64 bits, and a result too large for the field throws.
        std::int64_t v = ar.readI32();
        if (scaled)
            v = v * (i % 2 == 0 ? host->imageWidth() : host->imageHeight()) / kArchiveScale;
        coords[i] = checkedInt32(v);
    }
    objectRect = {coords[0], coords[1], coords[2], coords[3]};
    const std::uint16_t size = ar.readU16();
    userData.clear();
    try {
        userData.resize(size);
    } catch (const std::bad_alloc&) {
        // Translates the allocation failure into the exception type that the storage code's
        // callers catch.
        userData.clear();
        throwMemory();
    }
    if (size)
        ar.readBytes(userData.data(), size);
    // Taken as stored; unlike SetName, this does not pad or cut to eight characters.
    name = ar.readString();
    // The archive keeps neither flag; stored files rely on both coming back set.
    selectable = 1;
    editable = 1;
}

std::string CqzOvBase::GetName() const { return name; }
void CqzOvBase::SetName(std::string_view n) { name = padOvName(n); }
std::uint16_t CqzOvBase::GetStoredTypeCode() const { return typeCode; }

int CqzOvBase::Attach(COvHost* host)
{
    // A null or destroyed host is refused before anything changes. Success records the host here
    // but does not enter the annotation in the host's list.
    if (!COvHost::isLive(host))
        return 0;
    manager = host;
    attachedToManager = 1;
    return 1;
}

// Copies looks, text and place, not identity or permissions: the name, user data, host, display
// information and switches such as movable or visible stay this object's own.
void CqzOvBase::CopyFrom(const CqzOvBase& o)
{
    fillColor = o.fillColor;
    lineColor = o.lineColor;
    lineWidth = o.lineWidth;
    headLength = o.headLength;
    orientation = o.orientation;
    headAngle = o.headAngle;
    transparent = o.transparent;
    rotateWithImage = o.rotateWithImage;
    liveTracking = o.liveTracking;
    font = o.font;   // by value: two annotations never share one description
    text = o.text;
    objectRect = o.objectRect;
}

int CqzOvBase::HitTest(const OvRect& rect)
{
    if (!tracker_)
        return 0;
    // The comparison is made in view coordinates against the tracker's outer rectangle, so an
    // annotation without a tracker cannot be hit.
    const OvRect hit = tracker_->trueRect().normalized();
    // An empty rectangle stands for a click and is tested as the point at its left and top; any
    // other is tested for overlap.
    if (rect.isEmpty())
        return hit.contains(ImageToView(OvPoint{rect.left, rect.top})) ? 1 : 0;
    return hit.intersects(ImageToView(rect).normalized()) ? 1 : 0;
}

bool CqzOvBase::MakeTracker()
{
    if (!g_trackerMaker)
        return false;
    try {
        // The tracker starts from the working rectangle, mapped to the view. Any earlier tracker
        // is replaced, and it is dropped as well when memory runs out, so false means that no
        // tracker is held.
        tracker_ = g_trackerMaker(*this, ImageToView(display.working), GetTrackerStyle());
    } catch (const std::bad_alloc&) {
        tracker_.reset();
    }
    return tracker_ != nullptr;
}

// Answers 1 when the annotation is made, 0 when it could not be started, and -1 when the drag was
// given up or came out too small.
int CqzOvBase::TrackCreate(int interactive, int programmatic, QzOvRepaint*)
{
    if (!MakeTracker())
        return 0;
    savedRect = objectRect;
    // No rubber band for these cases: the object keeps the rectangle it has. Only a programmatic
    // creation then fits its font and constrains itself.
    if (!interactive || programmatic || !visible || !editable) {
        if (programmatic) {
            FitFont(1);
            Constrain();
        }
        return 1;
    }
    if (!plat::isWindow(display.window))
        return 0;
    tracking = 1;
    // The drag starts at the corner of the working rectangle, so that becomes the object's
    // rectangle before the tracker takes over.
    objectRect = display.working;
    const int done = tracker_->trackRubberBand(display.window, ImageToView(OvPoint{objectRect.left, objectRect.top}),
                                               invertAllowed != 0);
    const OvSize minimum = GetMinSize();
    // Both sides must reach the minimum. The absolute values let a drag towards the left or top
    // count like any other.
    const bool largeEnough =
        done && std::abs(objectRect.width()) >= minimum.cx && std::abs(objectRect.height()) >= minimum.cy;
    if (done && !liveTracking)
        savedRect = objectRect;
    if (largeEnough) {
        FitFont(1);
        Constrain();
        Invalidate(nullptr);
        tracking = 0;
        grip = kHandleNone;
        return 1;
    }
    // The earlier rectangle is put in place just for the repaint; the dragged one is then
    // restored, so after -1 the caller finds the rejected drag in objectRect.
    const OvRect dragged = objectRect;
    objectRect = savedRect;
    Invalidate(nullptr);
    objectRect = dragged;
    tracking = 0;
    grip = kHandleNone;
    return -1;
}

int CqzOvBase::Deactivate()
{
    // Without a tracker, HitTest, TrackMove and OnSetCursor answer 0 until MakeTracker runs again.
    // The active flag is not touched here.
    tracker_.reset();
    return 1;
}

int CqzOvBase::TrackMove()
{
    if (!tracker_ || !plat::isWindow(display.window))
        return 0;
    // Kept to tell a resize from a plain move once the drag is over.
    const OvRect before = tracker_->rect;
    moving = 1;
    const int done = tracker_->track(display.window, ImageToView(OvPoint{display.working.left, display.working.top}),
                                     invertAllowed != 0);
    moving = 0;
    if (done) {
        // Without live tracking, the place the object came from is still to be repainted. That is
        // why savedRect is used here and brought up to date only after the new place has been
        // invalidated too.
        if (!liveTracking) {
            const OvRect area = ImageToView(savedRect);
            Invalidate(&area);
        }
        const OvRect after = tracker_->rect;
        // Only a change of size calls for a new font and a new constraint: going from 100 by 40 to
        // 120 by 40 refits, shifting the same box does not.
        if (after.width() != before.width() || after.height() != before.height()) {
            FitFont(1);
            Constrain();
        }
        Invalidate(nullptr);
        if (!liveTracking)
            savedRect = objectRect;
    } else {
        // A drag that was given up still constrains and repaints, and the method still answers 1;
        // 0 is kept for having no tracker or window.
        Constrain();
        Invalidate(nullptr);
    }
    grip = kHandleNone;
    return 1;
}

int CqzOvBase::OnSelect(int) { return 1; }
// Base answers for kinds that have no editing in place and no mouse or keyboard handling of their
// own.
int CqzOvBase::CanBeginEdit() { return 0; }
int CqzOvBase::BeginEdit() { return 0; }
int CqzOvBase::EndEdit(int, QzOvRepaint*) { return 0; }
int CqzOvBase::OnKeyDown(std::uint32_t, std::int32_t, QzOvRepaint*) { return 0; }
int CqzOvBase::OnChar(std::uint32_t, std::int32_t, QzOvRepaint*) { return 0; }
int CqzOvBase::OnLButtonDown(std::uint32_t, std::int32_t) { return 0; }
int CqzOvBase::OnMouseMove(std::uint32_t, std::int32_t) { return 0; }
int CqzOvBase::OnLButtonUp(std::uint32_t, std::int32_t, QzOvRepaint*) { return 0; }

int CqzOvBase::OnSetCursor(std::uint32_t, std::int32_t lParam)
{
    if (editing || !IsActive() || !display.interactive || !plat::isWindow(display.window) || !tracker_)
        return 0;
    // The low word of the message's lParam is the hit-test code, as in WM_SETCURSOR.
    const std::uint32_t hitCode = static_cast<std::uint32_t>(lParam) & 0xFFFF;
    if (!resizable || !movable) {
        int x = 0, y = 0;
        plat::cursorPosition(&x, &y);
        // Screen pixels to the view's client pixels.
        if (const plat::Window* view = plat::windowFromHandle(display.window)) {
            // The tracker works in the view's own pixels, so the pointer's screen position has to
            // be shifted by the view's corner before the hit test.
            x -= view->rect().x;
            y -= view->rect().y;
        }
        const int handle = tracker_->hitTest(OvPoint{x, y}, true);
        if (handle >= kHandleTopLeft && handle < kHandleMiddle)
            return 0;
        if (handle == kHandleMiddle && !movable)
            return 0;
    }
    return tracker_->setCursor(display.window, hitCode);
}

int CqzOvBase::EraseAt(OvPoint, OvRect*) { return 0; }

std::uint16_t CqzOvBase::GetUserDataSize() const { return static_cast<std::uint16_t>(userData.size()); }

int CqzOvBase::GetUserData(plat::BYTE* buffer, std::size_t capacity)
{
    // Having no data is an error of its own, distinct from a missing buffer.
    if (userData.empty()) {
        RecordError(24, 810);
        return 0;
    }
    if (!buffer) {
        RecordError(kErrBadArgument, 810);
        return 0;
    }
    // Copies what fits and still answers 1, so a caller that needs the whole must compare its
    // capacity with GetUserDataSize first.
    std::memcpy(buffer, userData.data(), std::min(capacity, userData.size()));
    return 1;
}

int CqzOvBase::SetUserData(const plat::BYTE* buffer, std::uint16_t size)
{
    // The old data goes first, so a failure below leaves the annotation with none. For the same
    // reason the buffer must not point into userData. A size of 0 is the way to remove the data,
    // and then the buffer may be null.
    userData.clear();
    if (size == 0)
        return 1;
    if (!buffer) {
        RecordError(kErrBadArgument, 811);
        return 0;
    }
    try {
        userData.assign(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        RecordError(kErrCannotMake, 812);
        return 0;
    }
    return 1;
}

std::uint32_t CqzOvBase::GetOptions() const
{
    std::uint32_t o = 0;
    // One bit stands for two switches. Reading the options of an object that can only be moved and
    // setting them again makes it resizable as well.
    if (resizable || movable) o |= kOptionMoveResize;
    if (deletable) o |= kOptionDeletable;
    if (visible) o |= kOptionVisible;
    if (selectable) o |= kOptionSelectable;
    if (editable) o |= kOptionEditable;
    if (textOption) o |= kOptionText;
    return o;
}

int CqzOvBase::SetOptions(std::uint32_t o)
{
    // The value is the complete set: a bit left out switches its option off. Going through
    // SetResizable also updates the style of an existing tracker.
    SetResizable((o & kOptionMoveResize) ? 1 : 0);
    SetMovable((o & kOptionMoveResize) ? 1 : 0);
    SetDeletable((o & kOptionDeletable) ? 1 : 0);
    SetVisible((o & kOptionVisible) ? 1 : 0);
    SetSelectable((o & kOptionSelectable) ? 1 : 0);
    SetEditable((o & kOptionEditable) ? 1 : 0);
    SetTextOption((o & kOptionText) ? 1 : 0);
    return 1;
}

int CqzOvBase::GetAttributes(QzOvAttributes* r)
{
    if (!r) {
        RecordError(kErrBadArgument, 871);
        return 0;
    }
    r->typeCode = GetStoredTypeCode();   // a hyperlink area carries 9 though its type query answers 4
    r->objectRect = objectRect;
    r->liveTracking = liveTracking;
    r->movable = movable;
    r->deletable = deletable;
    r->visible = visible;
    r->selectable = selectable;
    r->editable = editable;
    r->textOption = textOption;
    r->transparent = transparent;
    r->fillColor = fillColor;
    r->lineColor = lineColor;
    r->lineWidth = lineWidth;
    r->headLength = headLength;
    r->headAngle = headAngle;
    // The caller's size is what its buffer holds: never more is copied.
    if (plat::BYTE* buffer = r->userData.get(); buffer && !userData.empty())
        std::memcpy(buffer, userData.data(), std::min<std::size_t>(r->userDataSize, userData.size()));
    // On entry this field is the buffer's capacity, on return the real size, so it must be
    // overwritten after the copy. With room for 10 bytes and 30 stored, 10 are copied and 30 is
    // reported; the caller can come back with a larger buffer.
    r->userDataSize = static_cast<std::uint16_t>(userData.size());
    return 1;
}

int CqzOvBase::SetAttributes(const QzOvAttributes* r)
{
    if (!r) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    // The checks and the one allocation come before the first assignment, so a refused record
    // leaves the annotation as it was.
    if (r->userDataSize && !r->userData.get()) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    // The limit is 536870912 (2 to the 29th) either way, so even a width across the whole range,
    // 1073741824, still fits in 32 bits.
    for (const std::int32_t v : {r->objectRect.left, r->objectRect.top, r->objectRect.right, r->objectRect.bottom})
        if (v < -kMostRecordCoordinate || v > kMostRecordCoordinate) {
            RecordError(kErrBadArgument, 872);
            return 0;
        }
    std::vector<plat::BYTE> copy;
    try {
        if (r->userDataSize)
            copy.assign(r->userData.get(), r->userData.get() + r->userDataSize);
    } catch (const std::bad_alloc&) {
        RecordError(kErrUserDataAlloc, 872);
        return 0;
    }
    objectRect = r->objectRect;
    liveTracking = r->liveTracking;
    movable = r->movable;
    deletable = r->deletable;
    visible = r->visible;
    selectable = r->selectable;
    editable = r->editable;
    textOption = r->textOption;
    transparent = r->transparent;
    fillColor = r->fillColor;
    lineColor = r->lineColor;
    lineWidth = r->lineWidth;
    headLength = std::min(r->headLength, MostHeadLength());
    headAngle = r->headAngle;
    // Replaces the old data even when the record brings none, so a size of 0 clears it.
    userData = std::move(copy);
    return 1;
}

int CqzOvBase::AnswerOneA() { return 1; }
int CqzOvBase::AnswerOneB() { return 1; }

void CqzOvBase::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    objectRect = {left, top, right, bottom};
}

int CqzOvBase::EditProperties()
{
    const int result = runOvPropertiesDialog(*this);
    // The dialog's result 3 is reported as -1; other results pass through.
    return result == 3 ? -1 : result;
}

int CqzOvBase::FitFont(int flag)
{
    if (!flag)
        return 0;
    if (!font || !tracker_)
        return 0;
    const OvSize minimum = tracker_->minimumSize;
    const int lines = std::max(1, GetLineCount());
    // Shares the height out among the lines: 60 pixels and 3 lines give a font height of 20. The
    // tracker's minimum size stands in for a smaller box, and a line count below 1 is taken as 1
    // to keep the division valid.
    font->height = std::max(std::abs(objectRect.height()), minimum.cy) / lines;
    // A width that is already set survives as long as neither the left nor the right side moved
    // since savedRect, so stretching a box downwards does not change how wide the letters are.
    if (font->width != 0 && objectRect.left == savedRect.left && objectRect.right == savedRect.right)
        return 1;
    int longest = GetLongestLine();
    // Line lengths below 2, including an empty text's 0, divide by 1. Otherwise a box 200 wide
    // with a longest line of 25 gives a font width of 8.
    if (longest < 2)
        longest = 1;
    font->width = std::max(std::abs(objectRect.width()), minimum.cx) / longest;
    return 1;
}

void CqzOvBase::GetUpdateRect(OvRect* out)
{
    if (out)
        *out = tracker_ ? tracker_->trueRect() : OvRect{};
}

void CqzOvBase::Constrain() {}
int CqzOvBase::GetLongestLine() { return 1; }
int CqzOvBase::GetLineCount() { return 1; }

int CqzOvBase::Invalidate(const OvRect* viewRect)
{
    // Nothing is repainted for a hidden or unselectable annotation, so code that hides one must
    // ask for the repaint before clearing visible.
    if (!visible || !selectable)
        return 0;
    // Uses the given rectangle first, then the tracker's outer one, then the object's own mapped
    // to the view.
    OvRect r = viewRect ? *viewRect : tracker_ ? tracker_->trueRect() : ImageToView(objectRect);
    r = r.normalized();
    // Half the line lies outside the rectangle, so the area grows by the line width in view
    // pixels: 5 at a scale of 3 to 1 adds 15 on each side.
    const std::int32_t grow = lineWidth * scaleOf(display.scaleNumerator) / scaleOf(display.scaleDenominator);
    r = {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
    // The answer is 1 even when no live host is there to pass the request on to.
    if (COvHost::isLive(manager))
        manager->invalidate(display.window, r, true);
    return 1;
}

OvSize CqzOvBase::GetMinSize() const { return {minimumWidth, minimumHeight}; }
std::uint32_t CqzOvBase::GetTrackerStyle() const { return kTrackerSolidLine | kTrackerResizeOutside; }

// Turns the whole rectangle with the image, so quarter turns swap its sides. In an image 100 wide
// and 50 high, (10,5,30,15) at 90 degrees becomes (35,10,45,30). Angles other than 90, 180 and 270
// leave it unchanged.
void CqzOvBase::RotateRect(OvRect& r) const
{
    const std::int32_t W = COvHost::isLive(manager) ? manager->imageWidth() : 0;
    const std::int32_t H = COvHost::isLive(manager) ? manager->imageHeight() : 0;
    const OvRect o = r;
    switch (display.rotation) {
    case 90: r = {H - o.bottom, o.left, H - o.top, o.right}; break;
    case 180: r = {W - o.right, H - o.bottom, W - o.left, H - o.top}; break;
    case 270: r = {o.top, W - o.right, o.bottom, W - o.left}; break;
    default: break;
    }
}

// Turns only the left-top corner and keeps width and height, for annotations that stay upright.
// The same (10,5,30,15) in a 100 by 50 image becomes (45,10,65,20) at 90 degrees.
void CqzOvBase::RotateOrigin(OvRect& r) const
{
    const std::int32_t W = COvHost::isLive(manager) ? manager->imageWidth() : 0;
    const std::int32_t H = COvHost::isLive(manager) ? manager->imageHeight() : 0;
    const std::int32_t w = r.width(), h = r.height();
    OvPoint p{r.left, r.top};
    switch (display.rotation) {
    case 90: p = {H - r.top, r.left}; break;
    case 180: p = {W - r.left, H - r.top}; break;
    case 270: p = {r.top, W - r.left}; break;
    default: return;
    }
    r = {p.x, p.y, p.x + w, p.y + h};
}

void CqzOvBase::RotateForView(OvRect& r) const
{
    if (rotateWithImage)
        RotateRect(r);
    else
        RotateOrigin(r);
}

// Applies to upright annotations only. At 90 degrees (0,0,20,10) becomes (20,0,30,20), with the
// sides swapped and the left edge where the right one was. UnrotateRect is its exact inverse, so
// the two must be changed together.
void CqzOvBase::UnrotateForView(OvRect& r) const
{
    if (rotateWithImage)
        return;
    const OvRect o = r;
    const std::int32_t w = o.width(), h = o.height();
    switch (display.rotation) {
    case 90: r = {o.right, o.top, o.right + h, o.top + w}; break;
    case 180: r = {o.right, o.bottom, o.right + w, o.bottom + h}; break;
    case 270: r = {o.left, o.bottom, o.left + h, o.bottom + w}; break;
    default: break;
    }
}

void CqzOvBase::UnrotateRect(OvRect& r) const
{
    if (rotateWithImage)
        return;
    const OvRect o = r;
    const std::int32_t w = o.width(), h = o.height();
    switch (display.rotation) {
    // Takes (20,0,30,20) back to (0,0,20,10): the sides swap again, and the old right edge is
    // found at the left one.
    case 90: r = {o.left - h, o.top, o.left, o.top + w}; break;
    case 180: r = {o.left - w, o.top - h, o.left, o.top}; break;
    case 270: r = {o.left, o.top - w, o.left + h, o.top}; break;
    default: break;
    }
}

std::optional<plat::TextFont> CqzOvBase::CreateFont() const
{
    if (!font)
        return std::nullopt;
    plat::TextFont f;
    f.height = font->height;
    f.width = font->width;
    f.escapement = font->escapement;
    f.orientation = font->orientation;
    // A weight of 0 means "don't care" in a logical font; 400 is the normal weight.
    f.weight = font->weight ? font->weight : 400;
    f.italic = font->italic != 0;
    f.underline = font->underline != 0;
    f.strikeOut = font->strikeOut != 0;
    f.charSet = font->charSet;
    f.outPrecision = font->outPrecision;
    f.clipPrecision = font->clipPrecision;
    f.quality = font->quality;
    f.pitchAndFamily = font->pitchAndFamily;
    // The face name is a fixed array that may be filled to its last byte, so the length is bounded
    // by the array and does not depend on a terminator.
    f.face.assign(font->faceName, strnlen(font->faceName, sizeof font->faceName));
    return f;
}

std::optional<plat::TextFont> CqzOvBase::CreateRotatedFont() const { return std::nullopt; }
int CqzOvBase::GetCreationCancelled() const { return creationCancelled; }
void CqzOvBase::CopyRectangle(OvRect& out, const OvRect& in) const { out = in; }
std::string CqzOvBase::GetTitle() const { return title; }
void CqzOvBase::SetTitle(std::string_view) {}
int CqzOvBase::SnapLineColor() const { return 1; }
int CqzOvBase::SnapFillColor() const { return 0; }
int CqzOvBase::GetDefaultsPromptId() const { return 807; }

void CqzOvBase::PrepareDialog(plat::Dialog& dialog)
{
    dialog.showControl(1187, false);
    dialog.showControl(1186, false);
}

COLORREF CqzOvBase::GetFillColor() const { return fillColor; }
COLORREF CqzOvBase::GetLineColor() const { return lineColor; }
std::uint16_t CqzOvBase::GetLineWidth() const { return lineWidth; }
// Points into this annotation and is null for kinds without a font. It must not be kept beyond a
// call that replaces the font, such as ApplyClassDefaults. GetText works the same way.
const OvLogFont* CqzOvBase::GetFont() const { return font ? &*font : nullptr; }
int CqzOvBase::GetTransparent() const { return transparent; }
int CqzOvBase::GetRotateWithImage() const { return rotateWithImage; }
std::uint16_t CqzOvBase::GetHeadAngle() const { return headAngle; }
std::uint16_t CqzOvBase::GetHeadLength() const { return headLength; }
std::uint16_t CqzOvBase::GetOrientation() const { return orientation; }
const std::string* CqzOvBase::GetText() const { return text ? &*text : nullptr; }
int CqzOvBase::AnswerZero() { return 0; }
std::uint16_t CqzOvBase::GetLimit1() const { return limits[0]; }
std::uint16_t CqzOvBase::GetLimit2() const { return limits[1]; }
std::uint16_t CqzOvBase::GetLimit3() const { return limits[2]; }
std::uint16_t CqzOvBase::GetLimit4() const { return limits[3]; }
std::uint16_t CqzOvBase::GetLimit5() const { return limits[4]; }
std::uint16_t CqzOvBase::GetLimit6() const { return limits[5]; }

void CqzOvBase::SetResizable(int on)
{
    resizable = on ? 1 : 0;
    // An existing tracker keeps its own copy of the style, so the bit is updated there too and the
    // change takes hold during the current selection.
    if (tracker_) {
        if (resizable)
            tracker_->style |= kTrackerResizeOutside;
        else
            tracker_->style &= ~kTrackerResizeOutside;
    }
}

int CqzOvBase::IsResizable() const { return resizable; }
void CqzOvBase::SetMovable(int on) { movable = on ? 1 : 0; }
int CqzOvBase::IsMovable() const { return movable; }
void CqzOvBase::SetDeletable(int on) { deletable = on ? 1 : 0; }
int CqzOvBase::IsDeletable() const { return deletable; }
void CqzOvBase::SetVisible(int on) { visible = on ? 1 : 0; }
int CqzOvBase::IsVisible() const { return visible; }
void CqzOvBase::SetSelectable(int on) { selectable = on ? 1 : 0; }
int CqzOvBase::IsSelectable() const { return selectable; }
void CqzOvBase::SetEditable(int on) { editable = on ? 1 : 0; }
int CqzOvBase::IsEditable() const { return editable; }
void CqzOvBase::SetTextOption(int on) { textOption = on ? 1 : 0; }
int CqzOvBase::GetTextOption() const { return textOption; }
int CqzOvBase::IsTextKind() const { return textKind; }
void CqzOvBase::SetFillColor(COLORREF c) { fillColor = c; }
void CqzOvBase::SetLineColor(COLORREF c) { lineColor = c; }
void CqzOvBase::SetLineWidth(std::uint16_t w) { lineWidth = w; }

void CqzOvBase::SetFont(const OvLogFont* f)
{
    // Only changes a font that is already there: a kind whose DefaultFont gives none ignores the
    // call, as it does a null argument. SetText follows the same rule for the text.
    if (f && font)
        *font = *f;
}

void CqzOvBase::SetText(std::string_view t)
{
    if (text)
        text->assign(t);
}

void CqzOvBase::SetTransparent(int on) { transparent = on ? 1 : 0; }
void CqzOvBase::SetRotateWithImage(int on) { rotateWithImage = on ? 1 : 0; }
void CqzOvBase::SetHeadAngle(std::uint16_t d) { headAngle = d; }
// Keeps to the same cap as loading and SetAttributes do, so these ways in agree on the largest
// head.
void CqzOvBase::SetHeadLength(std::uint16_t p) { headLength = std::min(p, MostHeadLength()); }
void CqzOvBase::SetOrientation(std::uint16_t d) { orientation = d; }

// White fill, black lines and a width of 5, but with transparent set by default.
COLORREF CqzOvBase::DefaultFillColor() const { return 0xFFFFFF; }
COLORREF CqzOvBase::DefaultLineColor() const { return 0; }
std::uint16_t CqzOvBase::DefaultLineWidth() const { return 5; }
int CqzOvBase::DefaultTransparent() const { return 1; }
int CqzOvBase::DefaultRotateWithImage() const { return 1; }
std::uint16_t CqzOvBase::DefaultHeadAngle() const { return 0; }
std::uint16_t CqzOvBase::DefaultHeadLength() const { return 0; }
std::optional<OvLogFont> CqzOvBase::DefaultFont() const { return std::nullopt; }
std::optional<std::string> CqzOvBase::DefaultText() const { return std::nullopt; }
int CqzOvBase::DefaultLiveTracking() const { return 0; }
int CqzOvBase::DefaultResizable() const { return 1; }
int CqzOvBase::DefaultMovable() const { return 1; }
int CqzOvBase::DefaultDeletable() const { return 1; }
int CqzOvBase::DefaultVisible() const { return 1; }
int CqzOvBase::DefaultSelectable() const { return 1; }
int CqzOvBase::DefaultEditable() const { return 1; }
int CqzOvBase::DefaultTextOption() const { return 0; }

void CqzOvBase::ApplyClassDefaults()
{
    fillColor = DefaultFillColor();
    lineColor = DefaultLineColor();
    lineWidth = DefaultLineWidth();
    transparent = DefaultTransparent();
    rotateWithImage = DefaultRotateWithImage();
    headAngle = DefaultHeadAngle();
    headLength = DefaultHeadLength();
    // The font and text are replaced outright, absent ones included. This decides whether later
    // SetFont and SetText calls have anything to work on.
    font = DefaultFont();
    text = DefaultText();
    liveTracking = DefaultLiveTracking();
    SetResizable(DefaultResizable());
    movable = DefaultMovable();
    deletable = DefaultDeletable();
    visible = DefaultVisible();
    selectable = DefaultSelectable();
    editable = DefaultEditable();
    textOption = DefaultTextOption();
}

void CqzOvBase::AfterLoad(COvHost* host, const QzOvDisplayInfo* info)
{
    // A load cannot go on without its host, and with no result to return, this throws.
    if (!COvHost::isLive(host))
        throwMemory();
    manager = host;
    attachedToManager = 1;
    const std::uint32_t version = ovApp().writeVersion();
    // These versions stored pixels along with the size of the image they were placed on. The 20022
    // form needs nothing here, since Serialize has already turned its fractions into pixels.
    if (version == kOvVersion20002 || version == kOvVersion20021) {
        const std::int32_t W = host->imageWidth(), H = host->imageHeight();
        // A missing stored size falls back on the present one, which leaves the rectangle as it
        // is, and then on 1000, so that the division below is by a non-zero number.
        const std::int64_t sw = storedImageWidth ? storedImageWidth : (W ? W : 1000);
        const std::int64_t sh = storedImageHeight ? storedImageHeight : (H ? H : 1000);
        auto rescale = [](std::int32_t v, std::int64_t to, std::int64_t from) {
            // With a stored width of 1000 and a present one of 500, a left of 200 becomes 100. The
            // product is formed in 64 bits and the result is held within 32.
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(to * v / from, INT32_MIN, INT32_MAX));
        };
        objectRect = {rescale(objectRect.left, W, sw), rescale(objectRect.top, H, sh),
                      rescale(objectRect.right, W, sw), rescale(objectRect.bottom, H, sh)};
        // From now on the rectangle belongs to the present image, so running this again scales by
        // one to one.
        storedImageWidth = W;
        storedImageHeight = H;
    }
    if (info)
        SetDisplayInfo(*info);
}

void CqzOvBase::Draw() {}
std::string CqzOvBase::GetKindName() const { return {}; }
std::string CqzOvBase::GetKindText() const { return {}; }
int CqzOvBase::GetPropertyDialogId() const { return 0; }

// ---- geometry ----

void CqzOvBase::SetDisplayInfo(const QzOvDisplayInfo& info)
{
    // The scale terms are stored with zeros already replaced by 1, so code that reads display
    // directly can divide by them.
    display = info;
    display.scaleNumerator = scaleOf(display.scaleNumerator);
    display.scaleDenominator = scaleOf(display.scaleDenominator);
}

// Turns the point within the source rectangle first, then scales. With a source of (0,0,100,50),
// 90 degrees and a scale of 2 to 1, (10,5) turns to (45,10) and ends at (90,20).
OvPoint CqzOvBase::ImageToView(OvPoint p) const
{
    const OvRect& s = display.source;
    OvPoint q = p;
    switch (display.rotation) {
    case 0: q = {p.x - s.left, p.y - s.top}; break;
    case 90: q = {s.bottom - p.y, p.x - s.left}; break;
    case 180: q = {s.right - p.x, s.bottom - p.y}; break;
    case 270: q = {p.y - s.top, s.right - p.x}; break;
    default: break;
    }
    const double scale = double(scaleOf(display.scaleNumerator)) / double(scaleOf(display.scaleDenominator));
    return {roundOvHalfAway(q.x * scale), roundOvHalfAway(q.y * scale)};
}

// Goes the opposite way in the opposite order, scale first and then turn: (90,20) gives (45,10)
// and then (10,5). Rounding limits the round trip when zoomed out: at 1 to 2, an x of 5 maps to 3
// and comes back as 6.
OvPoint CqzOvBase::ViewToImage(OvPoint v) const
{
    const OvRect& s = display.source;
    const double scale = double(scaleOf(display.scaleNumerator)) / double(scaleOf(display.scaleDenominator));
    const OvPoint q{roundOvHalfAway(v.x / scale), roundOvHalfAway(v.y / scale)};
    switch (display.rotation) {
    case 0: return {q.x + s.left, q.y + s.top};
    case 90: return {q.y + s.left, s.bottom - q.x};
    case 180: return {s.right - q.x, s.bottom - q.y};
    case 270: return {s.right - q.y, q.x + s.top};
    default: return q;
    }
}

namespace {

// Mapped corners keep the order the rectangle had.
OvRect orderLike(const OvRect& mapped, const OvRect& original)
{
    // A half turn maps the left corner to the right, so the sides are swapped back. A rectangle
    // that came in reversed stays reversed, which keeps the direction of a drag or a line.
    OvRect r = mapped;
    if ((original.left <= original.right) != (r.left <= r.right)) std::swap(r.left, r.right);
    if ((original.top <= original.bottom) != (r.top <= r.bottom)) std::swap(r.top, r.bottom);
    return r;
}

} // namespace

OvRect CqzOvBase::ImageToView(const OvRect& r) const
{
    const OvPoint a = ImageToView(OvPoint{r.left, r.top});
    // An annotation that turns with the image has both corners mapped. An upright one has just its
    // left-top corner mapped, and its unturned size is scaled and laid to the right and below.
    if (rotateWithImage) {
        const OvPoint b = ImageToView(OvPoint{r.right, r.bottom});
        return orderLike({a.x, a.y, b.x, b.y}, r);
    }
    const double scale = double(scaleOf(display.scaleNumerator)) / double(scaleOf(display.scaleDenominator));
    return {a.x, a.y, a.x + roundOvHalfAway(r.width() * scale), a.y + roundOvHalfAway(r.height() * scale)};
}

OvRect CqzOvBase::ViewToImage(const OvRect& r) const
{
    const OvPoint a = ViewToImage(OvPoint{r.left, r.top});
    if (rotateWithImage) {
        const OvPoint b = ViewToImage(OvPoint{r.right, r.bottom});
        return orderLike({a.x, a.y, b.x, b.y}, r);
    }
    // The size is divided by the same scale that ImageToView multiplies by; the corner has already
    // been scaled by the point version.
    const double scale = double(scaleOf(display.scaleNumerator)) / double(scaleOf(display.scaleDenominator));
    return {a.x, a.y, a.x + roundOvHalfAway(r.width() / scale), a.y + roundOvHalfAway(r.height() / scale)};
}

void CqzOvBase::ConstrainRect(int gripped, OvRect& r) const
{
    const bool move = gripped == kHandleMiddle;
    const bool keepWithin = COvHost::isLive(manager) && manager->keepWithinImage();
    // Without the host's restriction, the test is made in image coordinates against the shown
    // source, so the 2 units kept in touch are image pixels. Otherwise they are view pixels of the
    // destination.
    if (!keepWithin) {
        OvRect image = ViewToImage(r);
        keepTouching(image, display.source, move);
        r = ImageToView(image);
        return;
    }
    const OvRect& d = display.destination;
    if (GetTypeCode() != kOvHighlight) {
        keepTouching(r, d, move);
        return;
    }
    // A highlight stays entirely inside the destination.
    const std::int32_t maxW = d.width() - 1, maxH = d.height() - 1;
    // The size is cut before the position is corrected, because shifting cannot bring in a
    // rectangle wider than the area. The left side stays, and a negative width keeps its sign.
    if (std::abs(r.width()) > maxW)
        r.right = r.left + (r.width() < 0 ? -maxW : maxW);
    if (std::abs(r.height()) > maxH)
        r.bottom = r.top + (r.height() < 0 ? -maxH : maxH);
    // Here it is the smaller edges that must clear the left and top limits and the larger ones the
    // right and bottom. In an area from 0 to 100, moving a box to 80..120 brings it back to
    // 58..98.
    bringEdge(r.left, r.right, false, true, d.left + 2, move);
    bringEdge(r.top, r.bottom, false, true, d.top + 2, move);
    bringEdge(r.left, r.right, true, false, d.right - 2, move);
    bringEdge(r.top, r.bottom, true, false, d.bottom - 2, move);
}

plat::gdi::Dc* CqzOvBase::ViewDc() const
{
    // Looked up by id on each call; the result is null when the id has no context, so callers must
    // test it before drawing.
    qzimg::DeviceContext* dc = plat::Slot<qzimg::DeviceContext>::fromId(display.deviceContext).get();
    return dc ? dc->surface : nullptr;
}

bool CqzOvBase::SetupImageMapping(plat::gdi::Dc& dc) const
{
    // The annotation's own orientation adds to the view's turn: 270 and 180 make 450, which is 90.
    // Sums that are not quarter turns are refused before the context is touched.
    const std::int32_t angle = (display.rotation + orientation) % 360;
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return false;
    const std::int32_t W = COvHost::isLive(manager) ? manager->imageWidth() : 0;
    const std::int32_t H = COvHost::isLive(manager) ? manager->imageHeight() : 0;
    const OvRect& s = display.source;
    // Finds where the source's left-top corner lies in the turned image, as the mapping is set up
    // in those coordinates.
    OvPoint corner{s.left, s.top};
    switch (angle) {
    case 90: corner = {H - s.bottom, s.left}; break;
    case 180: corner = {W - s.right, H - s.bottom}; break;
    case 270: corner = {s.top, W - s.right}; break;
    default: break;
    }
    // A source starting left of or above the image counts from its origin.
    corner.x = std::max(corner.x, 0);
    corner.y = std::max(corner.y, 0);
    const std::int32_t num = scaleOf(display.scaleNumerator), den = scaleOf(display.scaleDenominator);
    const double scale = double(num) / double(den);
    plat::gdi::DcMapping m;
    m.windowOrgX = m.windowOrgY = 0;
    // The ratio of the viewport to the window extents is the scale, so callers can draw in image
    // units.
    m.windowExtX = m.windowExtY = den;
    m.viewportExtX = m.viewportExtY = num;
    // Shifts the origin so that the corner lands on the destination's edge. With corner.x 40, a
    // scale of 2 and a destination left of 10 the origin is -70, and 40 * 2 - 70 is 10 again.
    m.viewportOrgX = display.destination.left - roundOvHalfAway(corner.x * scale);
    m.viewportOrgY = display.destination.top - roundOvHalfAway(corner.y * scale);
    dc.setMapping(m);
    return true;
}

void CqzOvBase::DrawTracker()
{
    if (!IsActive() || !display.interactive || !tracker_)
        return;
    if (plat::gdi::Dc* dc = ViewDc())
        tracker_->draw(*dc);
}

bool CqzOvBase::IsActive()
{
    // Asking also has an effect: a hidden annotation loses its active state here and does not
    // regain it by being shown again.
    if (!visible)
        active = 0;
    return active != 0;
}

void CqzOvBase::FillRepaintRecord(QzOvRepaint* record) const
{
    if (!record)
        return;
    record->newRect = objectRect.normalized();
    record->oldRect = savedRect.normalized();
    const std::int32_t line = lineWidth * scaleOf(display.scaleNumerator) / scaleOf(display.scaleDenominator);
    // Takes the larger of the scaled line and the handle size plus one. A line of 5 at 2 to 1 is
    // 10, handles of 6 make 7, so the margin is 10. Without a tracker the margin is still at least
    // 1.
    record->margin = std::max(line, (tracker_ ? tracker_->handleSize() : 0) + 1);
    record->erase = rotateWithImage ? 0 : 1;
}

void CqzOvBase::RecordError(int code, int detailId) const
{
    // A destroyed host is replaced by null, so the error is still recorded but without a stale
    // pointer.
    ovApp().errors.record(COvHost::isLive(manager) ? manager : nullptr, code, detailId);
}

// ---- COvGraphicBase ----

const OvRuntimeClass COvGraphicBase::kClass{"COvGraphicBase", &CqzOvBase::kClass};

const OvRuntimeClass* COvGraphicBase::GetRuntimeClass() const { return &kClass; }
// Graphic kinds do carry file data, but this base has no class data of its own: its size is 0 and
// reading is refused. A kind such as the arrow supplies its own reader and writer.
int COvGraphicBase::HasFileData() const { return 1; }
int COvGraphicBase::ReadClassData(const plat::BYTE*, std::size_t) { return 0; }
void COvGraphicBase::WriteClassData(plat::BYTE*) {}
int COvGraphicBase::GetClassDataSize() const { return 0; }

} // namespace qzov
