// viewer/overlays/ovlines.h — the line and arrow annotations: a segment
// from the object rectangle's first corner (left, top) to its opposite one
// (right, bottom), never normalised; the arrow adds a two-barb head at the
// end. The points are the view-space layout of the latest drawing.
#pragma once

#include "viewer/overlays/ovbase.h"

namespace qzov {

class CqzOvObjLine : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kClassDataSize = 16;

    CqzOvObjLine();
    ~CqzOvObjLine() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    std::uint8_t GetObjectKind() const override { return 13; }
    std::uint16_t GetTypeCode() const override { return kOvLine; }
    int Attach(COvHost* manager) override;
    void CopyFrom(const CqzOvBase& other) override;
    int TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored) override;
    COLORREF DefaultLineColor() const override { return 0x0000FF; }
    std::uint16_t DefaultLineWidth() const override { return 10; }
    int DefaultTransparent() const override { return 0; }
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 129; }
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    void WriteClassData(plat::BYTE* buffer) override;
    int GetClassDataSize() const override { return kClassDataSize; }

    // The end points for the view; false for a rotation the line cannot take.
    bool LayOut();

    OvPoint start;
    OvPoint end;
};

class CqzOvObjArrow : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kClassDataSize = 34;
    // The head's length in per cent of the shaft, as the property dialog
    // offers it (1 to 99). A longer one given in a record, a class data block
    // or an archive is held to it: the head never reaches past the shaft.
    static constexpr std::uint16_t kMostHeadLength = 99;

    CqzOvObjArrow();
    ~CqzOvObjArrow() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    std::uint8_t GetObjectKind() const override { return 10; }
    std::uint16_t GetTypeCode() const override { return kOvArrow; }
    int Attach(COvHost* manager) override;
    void CopyFrom(const CqzOvBase& other) override;
    int TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored) override;
    void GetUpdateRect(OvRect* out) override;
    int Invalidate(const OvRect* viewRect) override;
    COLORREF DefaultLineColor() const override { return 0x0000FF; }
    std::uint16_t DefaultLineWidth() const override { return 10; }
    int DefaultTransparent() const override { return 0; }
    std::uint16_t DefaultHeadAngle() const override { return 20; }
    std::uint16_t DefaultHeadLength() const override { return 25; }
    std::uint16_t MostHeadLength() const override { return kMostHeadLength; }
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 130; }
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    void WriteClassData(plat::BYTE* buffer) override;
    int GetClassDataSize() const override { return kClassDataSize; }

    // Shaft and head for the view; a rotation the arrow cannot take keeps
    // the previous layout.
    void LayOut();

    OvPoint start;
    OvPoint tip;
    OvPoint barb1;
    OvPoint barb2;
};

// Start and end of a segment in view space from the mapped rectangle, by the
// view rotation when the annotation turns with the image; false for a
// rotation other than 0, 90, 180 or 270.
bool ovSegmentEnds(const CqzOvBase& annotation, OvPoint& start, OvPoint& end);

// Exchanges the corners of a created segment by the view rotation (the
// arrow's table is the line's with 90 and 270 swapped); false for another
// rotation.
bool ovOrderCreatedCorners(CqzOvBase& annotation, bool arrow);

} // namespace qzov
