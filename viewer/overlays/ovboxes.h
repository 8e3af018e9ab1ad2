// viewer/overlays/ovboxes.h — the annotations whose shape is their object
// rectangle: rectangle, ellipse, highlight and hyperlink area. A transparent
// one printed on a raster printer with "MakeTransparent white" set leaves
// the page beneath uncovered (an outline, a hollow ellipse, a frame).
#pragma once

#include "viewer/overlays/ovbase.h"

namespace qzov {

class CqzOvObjRect : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;

    CqzOvObjRect();
    ~CqzOvObjRect() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    std::uint8_t GetObjectKind() const override { return 12; }
    std::uint16_t GetTypeCode() const override { return kOvRectangle; }
    int Attach(COvHost* manager) override;
    COLORREF DefaultLineColor() const override { return 0xFF0000; }
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 127; }
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    void WriteClassData(plat::BYTE* buffer) override;
    int GetClassDataSize() const override { return 0; }
};

class CqzOvObjCircle : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;

    CqzOvObjCircle();
    ~CqzOvObjCircle() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    std::uint8_t GetObjectKind() const override { return 11; }
    std::uint16_t GetTypeCode() const override { return kOvEllipse; }
    int Attach(COvHost* manager) override;
    COLORREF DefaultLineColor() const override { return 0x00FF00; }
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 128; }
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    void WriteClassData(plat::BYTE* buffer) override;
    int GetClassDataSize() const override { return 0; }
};

class CqzOvObjHiLite : public CqzOvBase {
public:
    static const OvRuntimeClass kClass;

    CqzOvObjHiLite();
    ~CqzOvObjHiLite() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    // The graphics records with the long descriptor and the drawing orders.
    int WriteStructuredFields() override;
    int ReadStructuredFields() override;
    std::uint8_t GetObjectKind() const override { return 3; }
    std::uint16_t GetTypeCode() const override { return kOvHighlight; }
    int Attach(COvHost* manager) override;
    COLORREF DefaultFillColor() const override { return 0x00FFFF; }
    std::uint16_t DefaultLineWidth() const override { return 0; }
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 126; }
};

// An area the host acts on; the library keeps no link target for it. Its
// type query answers the rectangle's code, its constructor's code (9) is
// what the manager and the attribute record carry.
class CqzOvObjHyperLink : public CqzOvObjRect {
public:
    static const OvRuntimeClass kClass;

    CqzOvObjHyperLink();
    ~CqzOvObjHyperLink() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    COLORREF DefaultLineColor() const override { return 0xFF0000; }
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 133; }
};

} // namespace qzov
