// viewer/overlays/ovtext.h — the text annotation: rows of typed text lying
// on the image, each row one line in the annotation's font over a filled
// box. Its rectangle is the union of its measured rows; sizing it with the
// mouse scales the font so that the rows fill it. It is typed into where it
// lies: a caret in the view window, the view's key and character messages.
//
// Row text is in the ANSI code page (UTF-8 here): the caret and the editing
// keys step over whole characters, never into a multibyte sequence.
#pragma once

#include "viewer/overlays/ovbase.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzov {

// One row of a text annotation: its bytes (no line breaks) and its
// rectangle in image pixels.
class CTextLineInfo {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;

    std::string text;
    OvRect rect;
};

// The caret's steps over a row of UTF-8 text; every answer lies on a
// character boundary between 0 and the row's length.
namespace textcaret {
// The start of the character before col (col - 1 when the bytes before col
// are no whole sequence).
std::size_t before(std::string_view row, std::size_t col) noexcept;
// The end of the character at col (col + 1 for a byte that starts no whole sequence).
std::size_t after(std::string_view row, std::size_t col) noexcept;
// col, or the end of the character col lies inside.
std::size_t onBoundary(std::string_view row, std::size_t col) noexcept;
// Ctrl+Left: the start of the word left of col (0 when none).
std::size_t wordLeft(std::string_view row, std::size_t col) noexcept;
// Ctrl+Right: the first non-space after the next run of spaces (the row's length when none).
std::size_t wordRight(std::string_view row, std::size_t col) noexcept;
} // namespace textcaret

class CqzOvObjText : public COvGraphicBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;
    // The class data before the rows, and each row's header in it.
    static constexpr std::size_t kClassHeaderSize = 67;
    static constexpr std::size_t kRowHeaderSize = 18;
    // A row takes no characters beyond this column.
    static constexpr std::int32_t kMaxColumn = 0x7FFF;

    CqzOvObjText();
    ~CqzOvObjText() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    void Serialize(OvArchive& archive) override;
    std::uint8_t GetObjectKind() const override { return 14; }
    std::uint16_t GetTypeCode() const override { return kOvText; }
    int Attach(COvHost* manager) override;
    // Another text's rows, font and caret come with its attributes.
    void CopyFrom(const CqzOvBase& other) override;
    int TrackCreate(int interactive, int programmatic, QzOvRepaint* repaint) override;
    // Ends a running edit first (keeping the rows), so the manager never
    // keeps a text that is going as the one under edit.
    int Deactivate() override;
    int CanBeginEdit() override;
    int BeginEdit() override;
    // May delete the text (one empty row left).
    int EndEdit(int keep, QzOvRepaint* repaint) override;
    int OnKeyDown(std::uint32_t virtualKey, std::int32_t lParam, QzOvRepaint* repaint) override;
    int OnChar(std::uint32_t character, std::int32_t lParam, QzOvRepaint* repaint) override;
    int GetAttributes(QzOvAttributes* record) override;
    int SetAttributes(const QzOvAttributes* record) override;
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    int EditProperties() override;
    int FitFont(int flag) override;
    // The layout of the rows; out (when given) receives the area to repaint.
    void GetUpdateRect(OvRect* out) override;
    int GetLongestLine() override;
    int GetLineCount() override;
    std::optional<plat::TextFont> CreateRotatedFont() const override;
    void SetOrientation(std::uint16_t degrees) override;
    COLORREF DefaultLineColor() const override { return 0xFF0000; }
    std::uint16_t DefaultLineWidth() const override { return 0; }
    int DefaultRotateWithImage() const override { return 0; }
    std::optional<OvLogFont> DefaultFont() const override;
    void AfterLoad(COvHost* manager, const QzOvDisplayInfo* display) override;
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 131; }
    int ReadClassData(const plat::BYTE* buffer, std::size_t size) override;
    void WriteClassData(plat::BYTE* buffer) override;
    int GetClassDataSize() const override;

    // ---- the text's own operation ----
    virtual int CopyFromText(const CqzOvObjText& other);

    // The font record, held from construction on.
    OvLogFont& fontRecord() { return *font; }
    const OvLogFont& fontRecord() const { return *font; }

    std::int32_t textActive = 0;             // live in a view; drawing and editing need it
    std::int32_t insertMode = 1;             // 0: typed characters overwrite
    std::int32_t savedRotateWithImage = 0;   // the flag while an edit holds it at 0
    std::int32_t layoutPending = 0;          // the last layout had no font; drawing lays out first
    std::vector<CTextLineInfo> m_oText;      // top to bottom; never empty while active
    std::vector<CTextLineInfo> undoRows;     // the rows as the edit found them
    std::int32_t caretColumn = 0;            // byte offset in the caret row
    std::int32_t caretRow = 0;
    std::int32_t editIndex = -1;             // the manager's index when the edit began
    std::uint16_t codePage = 0;              // the writer's ANSI code page, as read

private:
    bool CaretRowValid() const noexcept;
    // The caret made again in the view window at the caret row and column.
    void RemakeCaret();
    void PlaceCaret();
    // After a change of the rows: laid out, repainted, the repaint record filled.
    void RowsChanged(QzOvRepaint* repaint);
    void MoveRowsDown(std::size_t from, std::int32_t by);
    int HandleKey(std::uint32_t key, QzOvRepaint* repaint);
    int HandleChar(std::uint32_t character, QzOvRepaint* repaint);
    // One row's width in image pixels in the display font; 0 without a context.
    bool MeasureRow(std::string_view text, OvRect& rect, bool rotated);
};

} // namespace qzov
