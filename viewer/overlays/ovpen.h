// viewer/overlays/ovpen.h — the freehand pen annotation: strokes of points
// in image pixels, drawn in an edit mode that the manager opens when the
// pen is created (each press of the button starts a stroke, each move adds
// a point, each release ends it), partly rubbed out by the erase call. Its
// rectangle is the union of its strokes' bounds; it is moved, never sized.
#pragma once

#include "viewer/overlays/ovbase.h"

#include <memory>
#include <vector>

namespace qzov {

class CStroke {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;

    // Inclusive bounds of the points; all zero without points.
    void ComputeBounds();

    std::vector<OvPoint> points;   // image pixels, in drawing order
    OvRect bounds;
};

class CqzOvObjPen : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;

    CqzOvObjPen();
    ~CqzOvObjPen() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    void Serialize(OvArchive& archive) override;
    std::uint8_t GetObjectKind() const override { return 16; }
    std::uint16_t GetTypeCode() const override { return kOvPen; }
    int Attach(COvHost* manager) override;
    // Another pen's strokes come with its attributes.
    void CopyFrom(const CqzOvBase& other) override;
    int TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored) override;
    int Deactivate() override;
    int CanBeginEdit() override;
    int BeginEdit() override;
    // May delete the pen (no stroke left, or smaller than the minimum both ways).
    int EndEdit(int keep, QzOvRepaint* repaint) override;
    int OnLButtonDown(std::uint32_t wParam, std::int32_t lParam) override;
    int OnMouseMove(std::uint32_t wParam, std::int32_t lParam) override;
    int OnLButtonUp(std::uint32_t wParam, std::int32_t lParam, QzOvRepaint* repaint) override;
    // May delete the pen (its last stroke erased).
    int EraseAt(OvPoint point, OvRect* changed) override;
    std::uint32_t GetOptions() const override;
    int SetOptions(std::uint32_t options) override;
    int SetAttributes(const QzOvAttributes* record) override;
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    std::uint32_t GetTrackerStyle() const override { return kTrackerSolidLine; }
    COLORREF DefaultLineColor() const override { return 0xFF0000; }
    std::uint16_t DefaultLineWidth() const override { return 8; }
    int DefaultTransparent() const override { return 0; }
    int DefaultResizable() const override { return 0; }
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 125; }
    void WriteClassData(plat::BYTE* buffer) override;
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    int GetClassDataSize() const override;

    // ---- the pen's own operations ----
    virtual int CopyStrokesFrom(const CqzOvObjPen& other);
    virtual int NewStroke();
    virtual int FinishStroke();
    // A point in window pixels, added to the current stroke in image pixels.
    virtual int AddPoint(std::int32_t x, std::int32_t y);

    std::int32_t penActive = 0;     // given its tracker; an inactive pen draws nothing and takes no input
    std::int32_t lastSegment = 0;   // drawing paints only each stroke's last segment
    std::int32_t editIndex = -1;    // the manager's selection when the edit mode began
    std::vector<std::unique_ptr<CStroke>> strokes;
    CStroke* current = nullptr;     // the stroke being drawn, always the last one

private:
    bool Drawable() const;
    void RectAfterStroke(const CStroke& stroke);
    void DrawSegments(plat::gdi::Dc& dc);
};

} // namespace qzov
