// viewer/overlays/ovstamp.h — the stamp annotation: one line of text, such
// as an approval mark, placed with one click in a font and colour inside an
// optional frame, and turned by an angle (the head-angle attribute, degrees
// counter-clockwise on the screen). Its size follows its text: it is
// measured, never dragged, and may be moved but not resized.
//
// The text as typed (the template, the base's text) may hold a date and a
// time placeholder; the text drawn has them replaced by the local date and
// time in the pictures of the locale setting (platform/locale.h). Placing
// a stamp freezes the replacement into the template.
#pragma once

#include "viewer/overlays/ovbase.h"

#include "platform/types.h"

#include <array>
#include <string>
#include <string_view>

namespace qzov {

class CqzOvObjStamp : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;
    static constexpr int kClassDataFixedSize = 112;

    CqzOvObjStamp();
    ~CqzOvObjStamp() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    void Serialize(OvArchive& archive) override;
    std::uint8_t GetObjectKind() const override { return 15; }
    std::uint16_t GetTypeCode() const override { return kOvStamp; }
    int Attach(COvHost* manager) override;
    int TrackCreate(int interactive, int programmatic, QzOvRepaint* repaint) override;
    std::uint32_t GetOptions() const override;
    int SetOptions(std::uint32_t options) override;
    int GetAttributes(QzOvAttributes* record) override;
    int SetAttributes(const QzOvAttributes* record) override;
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    int EditProperties() override;
    int FitFont(int flag) override;
    void GetUpdateRect(OvRect* out) override;
    int GetLongestLine() override;
    std::uint32_t GetTrackerStyle() const override { return kTrackerSolidLine; }
    std::optional<plat::TextFont> CreateRotatedFont() const override;
    int SnapFillColor() const override { return 1; }
    int GetDefaultsPromptId() const override { return 884; }
    void PrepareDialog(plat::Dialog& dialog) override;
    void SetText(std::string_view text) override;
    COLORREF DefaultLineColor() const override { return 0x0000FF; }
    std::optional<OvLogFont> DefaultFont() const override;
    std::optional<std::string> DefaultText() const override;
    int DefaultResizable() const override { return 0; }
    void AfterLoad(COvHost* manager, const QzOvDisplayInfo* display) override;
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 123; }
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    void WriteClassData(plat::BYTE* buffer) override;
    int GetClassDataSize() const override;

    // The text drawn: the template with its placeholders replaced.
    const std::string& GetDisplayText() const noexcept { return displayText; }
    void CopyStampFrom(const CqzOvObjStamp& other);

    std::string displayText;
    std::array<OvPoint, 4> corners{};   // top-left, top-right, bottom-right, bottom-left of the unturned box
    OvRect textRect;                     // the unturned text box, image pixels; corner 1 is its top-left
    std::int32_t layoutFailed = 0;       // the font could not be selected for the last layout
    std::uint16_t classCodePage = 0;     // the writer's code page read from the class data

private:
    void MeasureText();
};

// The text with every date and time placeholder (found ignoring case)
// replaced by date and time. An empty placeholder is no placeholder: the
// text keeps what was typed. A replacement is never searched again.
std::string expandOvStampText(std::string_view text, std::string_view datePlaceholder, std::string_view date,
                              std::string_view timePlaceholder, std::string_view time);

// The local date in the short date picture and the local time in the time
// picture without its seconds, of the locale setting.
std::string ovStampDate(const plat::SYSTEMTIME& now);
std::string ovStampTime(const plat::SYSTEMTIME& now);

} // namespace qzov
