// viewer/overlays/ovbase.h — the base classes of every annotation.
//
// COvSFBase is the root: what an annotation needs to write itself to the
// overlay file as structured-field records and read itself back. CqzOvBase
// is the annotation proper: attributes, object rectangle in image pixels,
// the copy of the view's display info, the selection tracker and the archive
// form. COvGraphicBase is the base of the kinds stored as graphics objects.
//
// The virtual operations are declared in the order of their slots (0-26 the
// root's, 27-141 the annotation's, 142-144 the graphics base's), so a kind
// overrides exactly the ones whose behaviour it changes.
//
// An annotation knows its manager only through COvHost, the part of the
// manager it relies on; every live manager and every live annotation is in a
// registry, so a stale pointer handed in is refused instead of followed.
#pragma once

#include "viewer/overlays/ovrecords.h"

#include "platform/textdc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Dialog;
namespace gdi {
class Dc;
}
} // namespace plat

namespace qzov {

class OvArchive;
class CqzOvBase;
class CFileObject;   // the overlay file's object, attached while it is written or read

// The run-time class of an object: its name and its base.
struct OvRuntimeClass {
    const char* name;
    const OvRuntimeClass* base;
    bool derivesFrom(const OvRuntimeClass* other) const noexcept;
};

// What an annotation needs of the manager it belongs to. Constructing one
// enters it into the registry of live managers; destroying it leaves it.
class COvHost {
public:
    COvHost();
    virtual ~COvHost();
    COvHost(const COvHost&) = delete;
    COvHost& operator=(const COvHost&) = delete;

    static bool isLive(const COvHost* host) noexcept;

    virtual std::int32_t imageWidth() const = 0;
    virtual std::int32_t imageHeight() const = 0;
    // Dragged annotations stay inside the destination rectangle.
    virtual bool keepWithinImage() const = 0;
    // The object factory runs for an interactive creation (the stamp offers its choice).
    virtual bool creating() const = 0;
    virtual void setCreating(bool on) = 0;
    // The user cancelled a creation (the stamp's choice).
    virtual void setCancelled(bool cancelled) = 0;
    // Marks view pixels of the window for repainting.
    virtual void invalidate(plat::WindowHandle window, const OvRect& viewRect, bool erase);

    // What the kinds with an edit mode or a name of their own ask of it; a
    // stand-in without a list answers as an empty manager does.
    // A new annotation name, unused on this page; empty when none can be had.
    virtual std::string makeName();
    virtual int selectedIndex();
    virtual int indexOf(const CqzOvBase* annotation);
    virtual void selectEntry(int index, bool select);
    virtual CqzOvBase* objectUnderEdit() const;
    virtual void setObjectUnderEdit(CqzOvBase* annotation);
    // Deletes every selected annotation (which may be the caller) and fills
    // the repaint record; 0 when one of them may not be deleted.
    virtual int deleteSelected(QzOvRepaint* repaint);
};

// Hit codes of a tracker's handles.
enum OvHandle : int {
    kHandleNone = -1,
    kHandleTopLeft = 0,
    kHandleTopRight = 1,
    kHandleBottomRight = 2,
    kHandleBottomLeft = 3,
    kHandleTop = 4,
    kHandleRight = 5,
    kHandleBottom = 6,
    kHandleLeft = 7,
    kHandleMiddle = 8,
};

// Tracker styles.
inline constexpr std::uint32_t kTrackerSolidLine = 0x01;
inline constexpr std::uint32_t kTrackerResizeInside = 0x04;
inline constexpr std::uint32_t kTrackerResizeOutside = 0x10;

// The selection tracker as the annotation uses it: a rectangle in view
// pixels with handles, a hit test, its cursor and the modal loops. The
// tracker module installs its maker (setTrackerMaker); without one no
// tracker can be had and creation answers 0.
class COvTracking {
public:
    virtual ~COvTracking() = default;

    OvRect rect;                 // view pixels
    std::uint32_t style = 0;
    OvSize minimumSize{1, 1};

    // The rectangle with its handles.
    virtual OvRect trueRect() const = 0;
    virtual int handleSize() const = 0;
    // A handle code, or -1; with handlesInside the handles count as inside the rectangle.
    virtual int hitTest(OvPoint viewPoint, bool handlesInside) const = 0;
    // Sets the cursor for a hit in the window; answers whether it did.
    virtual int setCursor(plat::WindowHandle window, std::uint32_t hitCode) = 0;
    virtual void draw(plat::gdi::Dc& dc) = 0;
    // Modal loops: 1 when the user completed the drag, 0 when it was cancelled or refused.
    virtual int track(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert) = 0;
    virtual int trackRubberBand(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert) = 0;
};

using TrackerMaker = std::unique_ptr<COvTracking> (*)(CqzOvBase& annotation, const OvRect& viewRect,
                                                      std::uint32_t style);
// Returns the maker it replaces.
TrackerMaker setTrackerMaker(TrackerMaker maker) noexcept;

// The system's OEM code page, which text lines use after a reset.
inline constexpr std::uint16_t kOemCodePage = 437;

class COvSFBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr std::size_t kRecordBufferSize = 264;

    COvSFBase();

    // ---- slots 0-26 ----
    virtual const OvRuntimeClass* GetRuntimeClass() const;
    virtual ~COvSFBase();
    virtual void Serialize(OvArchive& archive);
    virtual int HasFileData() const;
    virtual int WriteTextData();
    virtual int FillGraphicsRecord(std::uint16_t length, plat::BYTE* record);
    virtual void PutRecordLength(plat::BYTE* record, std::uint16_t length);
    virtual int NewGraphicsRecord(std::vector<plat::BYTE>& record, bool longPrefix);
    virtual int WriteGraphicsData();
    virtual int WriteObjectAreaDescriptor();
    virtual int WriteTextDescriptor();
    virtual int WritePageDescriptor();
    virtual int WriteCodedFontMap();
    virtual int WriteStructuredFields();
    virtual int WriteObjectHeader();
    virtual int ReadTextData();
    virtual int ReadRecordData();
    virtual int ReadGraphicsData();
    virtual int ReadPresentationText();
    virtual int ReadPageDescriptor();
    virtual int ReadCodedFontMap();
    virtual std::string GetName() const;
    virtual void SetName(std::string_view name);
    virtual std::uint8_t GetObjectKind() const;
    virtual std::uint16_t GetTypeCode() const;
    virtual std::uint16_t GetStoredTypeCode() const;
    virtual int ReadStructuredFields();

    bool IsKindOf(const OvRuntimeClass* cls) const noexcept { return GetRuntimeClass()->derivesFrom(cls); }

    void AttachToFile(CFileObject* file);
    void DetachFromFile();
    void ResetFileState();
    bool attachedToFile() const noexcept { return attached_ != 0; }
    CFileObject* fileObject() const noexcept { return file_; }

    // ---- fields of the structured-field form ----
    std::uint16_t formatCode = 0;        // 1 for data version 0x20022, 0x00FF otherwise
    std::int32_t areaWidth = 0;          // file units, 1440 per inch
    std::int32_t areaHeight = 0;
    std::int32_t areaX = 0;
    std::int32_t areaY = 0;
    std::int32_t writePosition = -1;     // -1 appends
    std::vector<plat::BYTE> data;        // variable record data (its size is the data length)
    std::uint16_t storedCodePage = 0;
    std::uint16_t fontId = 0;
    std::uint16_t sizeCode = 0;
    std::vector<std::string> textLines;
    std::uint8_t objectKind = 0xFF;
    std::uint16_t textCodePage = kOemCodePage;
    plat::BYTE record[kRecordBufferSize] = {};
    std::int32_t recordState = 0;
    QzOvAttributes fileAttributes{};     // exchanged with the object file

private:
    std::int32_t attached_ = 0;
    CFileObject* file_ = nullptr;
};

class CqzOvBase : public COvSFBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;

    CqzOvBase();
    ~CqzOvBase() override;

    // The object is a live annotation (of this class or a derived one).
    static bool isLive(const void* object) noexcept;
    static CqzOvBase* fromLive(void* object) noexcept;

    // ---- slots 0-26 overridden ----
    const OvRuntimeClass* GetRuntimeClass() const override;
    void Serialize(OvArchive& archive) override;
    std::string GetName() const override;
    void SetName(std::string_view name) override;
    std::uint16_t GetStoredTypeCode() const override;

    // ---- slots 27-141 ----
    virtual int Attach(COvHost* manager);
    virtual void CopyFrom(const CqzOvBase& other);
    virtual int HitTest(const OvRect& rect);
    virtual int TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored);
    virtual int Deactivate();
    virtual int TrackMove();
    virtual int OnSelect(int selected);
    virtual int CanBeginEdit();
    virtual int BeginEdit();
    virtual int EndEdit(int keep, QzOvRepaint* repaint);
    // The view was drawn anew at another scale, rotation or scroll place
    // (before: the display it was drawn with last): what the edit shows
    // outside the image follows it.
    virtual void FollowView(const QzOvDisplayInfo& before) { (void)before; }
    virtual int OnKeyDown(std::uint32_t wParam, std::int32_t lParam, QzOvRepaint* repaint);
    virtual int OnChar(std::uint32_t wParam, std::int32_t lParam, QzOvRepaint* repaint);
    virtual int OnLButtonDown(std::uint32_t wParam, std::int32_t lParam);
    virtual int OnMouseMove(std::uint32_t wParam, std::int32_t lParam);
    virtual int OnLButtonUp(std::uint32_t wParam, std::int32_t lParam, QzOvRepaint* repaint);
    virtual int OnSetCursor(std::uint32_t wParam, std::int32_t lParam);
    virtual int EraseAt(OvPoint point, OvRect* changed);
    virtual std::uint16_t GetUserDataSize() const;
    // Copies at most capacity bytes of the user data.
    virtual int GetUserData(plat::BYTE* buffer, std::size_t capacity);
    virtual int SetUserData(const plat::BYTE* buffer, std::uint16_t size);
    virtual std::uint32_t GetOptions() const;
    virtual int SetOptions(std::uint32_t options);
    virtual int GetAttributes(QzOvAttributes* record);
    virtual int SetAttributes(const QzOvAttributes* record);
    virtual int AnswerOneA();
    virtual int AnswerOneB();
    virtual void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    virtual int EditProperties();
    virtual int FitFont(int flag);
    virtual void GetUpdateRect(OvRect* out);
    virtual void Constrain();
    virtual int GetLongestLine();
    virtual int GetLineCount();
    virtual int Invalidate(const OvRect* viewRect);
    virtual OvSize GetMinSize() const;
    virtual std::uint32_t GetTrackerStyle() const;
    virtual void RotateRect(OvRect& rect) const;
    virtual void RotateOrigin(OvRect& rect) const;
    virtual void RotateForView(OvRect& rect) const;
    virtual void UnrotateForView(OvRect& rect) const;
    virtual void UnrotateRect(OvRect& rect) const;
    virtual std::optional<plat::TextFont> CreateFont() const;
    virtual std::optional<plat::TextFont> CreateRotatedFont() const;
    virtual int GetCreationCancelled() const;
    virtual void CopyRectangle(OvRect& out, const OvRect& in) const;
    virtual std::string GetTitle() const;
    virtual void SetTitle(std::string_view title);
    virtual int SnapLineColor() const;
    virtual int SnapFillColor() const;
    virtual int GetDefaultsPromptId() const;
    virtual void PrepareDialog(plat::Dialog& dialog);
    virtual COLORREF GetFillColor() const;
    virtual COLORREF GetLineColor() const;
    virtual std::uint16_t GetLineWidth() const;
    virtual const OvLogFont* GetFont() const;
    virtual int GetTransparent() const;
    virtual int GetRotateWithImage() const;
    virtual std::uint16_t GetHeadAngle() const;
    virtual std::uint16_t GetHeadLength() const;
    virtual std::uint16_t GetOrientation() const;
    virtual const std::string* GetText() const;
    virtual int AnswerZero();
    virtual std::uint16_t GetLimit1() const;
    virtual std::uint16_t GetLimit2() const;
    virtual std::uint16_t GetLimit3() const;
    virtual std::uint16_t GetLimit4() const;
    virtual std::uint16_t GetLimit5() const;
    virtual std::uint16_t GetLimit6() const;
    virtual void SetResizable(int on);
    virtual int IsResizable() const;
    virtual void SetMovable(int on);
    virtual int IsMovable() const;
    virtual void SetDeletable(int on);
    virtual int IsDeletable() const;
    virtual void SetVisible(int on);
    virtual int IsVisible() const;
    virtual void SetSelectable(int on);
    virtual int IsSelectable() const;
    virtual void SetEditable(int on);
    virtual int IsEditable() const;
    virtual void SetTextOption(int on);
    virtual int GetTextOption() const;
    virtual int IsTextKind() const;
    virtual void SetFillColor(COLORREF colour);
    virtual void SetLineColor(COLORREF colour);
    virtual void SetLineWidth(std::uint16_t width);
    virtual void SetFont(const OvLogFont* font);
    virtual void SetText(std::string_view text);
    virtual void SetTransparent(int on);
    virtual void SetRotateWithImage(int on);
    virtual void SetHeadAngle(std::uint16_t degrees);
    virtual void SetHeadLength(std::uint16_t percent);
    virtual void SetOrientation(std::uint16_t degrees);
    virtual COLORREF DefaultFillColor() const;
    virtual COLORREF DefaultLineColor() const;
    virtual std::uint16_t DefaultLineWidth() const;
    virtual int DefaultTransparent() const;
    virtual int DefaultRotateWithImage() const;
    virtual std::uint16_t DefaultHeadAngle() const;
    virtual std::uint16_t DefaultHeadLength() const;
    // The longest head a kind takes; a record, an archive or a setter is
    // held to it (the arrow's property range).
    virtual std::uint16_t MostHeadLength() const { return 0xFFFF; }
    virtual std::optional<OvLogFont> DefaultFont() const;
    virtual std::optional<std::string> DefaultText() const;
    virtual int DefaultLiveTracking() const;
    virtual int DefaultResizable() const;
    virtual int DefaultMovable() const;
    virtual int DefaultDeletable() const;
    virtual int DefaultVisible() const;
    virtual int DefaultSelectable() const;
    virtual int DefaultEditable() const;
    virtual int DefaultTextOption() const;
    virtual void AfterLoad(COvHost* manager, const QzOvDisplayInfo* display);
    virtual void Draw();
    virtual std::string GetKindName() const;
    virtual std::string GetKindText() const;
    virtual int GetPropertyDialogId() const;

    // ---- non-virtual operations ----
    // Image pixels to view pixels of the display info, and back.
    OvPoint ImageToView(OvPoint p) const;
    OvPoint ViewToImage(OvPoint p) const;
    OvRect ImageToView(const OvRect& r) const;
    OvRect ViewToImage(const OvRect& r) const;
    // Keeps a dragged rectangle (view pixels) in view.
    void ConstrainRect(int grip, OvRect& viewRect) const;
    // Maps the device context from image pixels to the view; false without one.
    bool SetupImageMapping(plat::gdi::Dc& dc) const;
    void DrawTracker();
    bool IsActive();
    void SetActive(bool on) noexcept { active = on; }
    void FillRepaintRecord(QzOvRepaint* record) const;
    // Takes a copy of the host's display info (scale 0 counts as 1).
    void SetDisplayInfo(const QzOvDisplayInfo& display);
    // The class defaults become the current attributes.
    void ApplyClassDefaults();
    // Attached to a manager and not cancelled.
    bool IsReady() const noexcept { return manager != nullptr && attachedToManager && !creationCancelled; }
    // The device context of the display info, null when it is gone or draws nowhere.
    plat::gdi::Dc* ViewDc() const;
    COvTracking* tracker() const noexcept { return tracker_.get(); }
    void DeleteTracker() noexcept { tracker_.reset(); }
    bool MakeTracker();

    // ---- fields, initial values as constructed ----
    OvRect previousRect;
    std::int32_t attachedToManager = 0;
    std::int32_t active = 0;
    std::int32_t editing = 0;
    std::int32_t tracking = 0;
    std::int32_t moving = 0;
    std::int32_t liveTracking = 0;
    std::int32_t invertAllowed = 1;
    std::int32_t resizable = 1;
    std::int32_t movable = 1;
    std::int32_t deletable = 1;
    std::int32_t visible = 1;
    std::int32_t selectable = 1;
    std::int32_t editable = 1;
    std::int32_t textOption = 0;
    std::int32_t textKind = 0;
    std::int32_t creationCancelled = 0;
    std::int32_t transparent = 1;
    std::int32_t rotateWithImage = 1;
    COLORREF fillColor = 0xFFFFFF;
    COLORREF lineColor = 0;
    std::uint16_t lineWidth = 5;
    std::uint16_t headLength = 0;
    std::uint16_t headAngle = 0;
    std::uint16_t limits[6] = {};
    std::int32_t grip = kHandleNone;
    std::uint16_t orientation = 0;
    std::optional<OvLogFont> font;
    std::optional<std::string> text;
    std::int32_t minimumWidth = 8;
    std::int32_t minimumHeight = 8;
    std::uint16_t typeCode = 0;
    std::vector<plat::BYTE> userData;   // its size is the user data size
    std::string name;
    std::string title;
    QzOvDisplayInfo display;
    COvHost* manager = nullptr;
    OvRect objectRect;
    OvRect savedRect;
    std::int32_t storedImageWidth = 0;
    std::int32_t storedImageHeight = 0;

protected:
    // Records an error with the manager's record (the library's without one).
    void RecordError(int code, int detailId) const;

private:
    std::unique_ptr<COvTracking> tracker_;
};

class COvGraphicBase : public CqzOvBase {
public:
    static const OvRuntimeClass kClass;

    const OvRuntimeClass* GetRuntimeClass() const override;
    int HasFileData() const override;
    // The graphics object with the object data and the class data.
    int WriteStructuredFields() override;
    int ReadStructuredFields() override;
    int WriteGraphicsData() override;
    int ReadGraphicsData() override;

    // ---- slots 142-144 ----
    // size: the bytes the record holds behind the object data; a kind never
    // reads past them.
    virtual int ReadClassData(const plat::BYTE* buffer, std::size_t size);
    virtual void WriteClassData(plat::BYTE* buffer);
    virtual int GetClassDataSize() const;
};

// Option bits of GetOptions and SetOptions.
inline constexpr std::uint32_t kOptionMoveResize = 0x1;
inline constexpr std::uint32_t kOptionDeletable = 0x2;
inline constexpr std::uint32_t kOptionVisible = 0x4;
inline constexpr std::uint32_t kOptionSelectable = 0x8;
inline constexpr std::uint32_t kOptionEditable = 0x10;
inline constexpr std::uint32_t kOptionText = 0x1000000;

// Exactly 8 characters: shorter names padded with '0', longer ones cut.
std::string padOvName(std::string_view name);

// Rounds half away from zero, as the view mapping does.
std::int32_t roundOvHalfAway(double v) noexcept;

} // namespace qzov
