// viewer/overlays/ovnote.h — the note annotation (a sticky note): a
// coloured box the user sizes, holding rows of text drawn inside it with a
// margin. Its font keeps its size when the box is resized, and the setting
// "MinimumNoteFontSize" keeps the text readable at small view scales. It is
// typed into through a popup window over it holding a multi-line edit
// (control 888); when the edit ends the edit's lines become the rows. In the
// overlay file the note is a presentation-text object.
#pragma once

#include "viewer/overlays/ovbase.h"

#include "platform/window.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzov {

class CqzOvObjNote;

// One row of a note: its bytes (no line breaks) and its rectangle in image pixels.
class CNoteLineInfo {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;

    std::string text;
    OvRect rect;
};

// The note's popup: a window of the window model with one multi-line edit
// filling its client area. Its rectangle is its client area on the screen.
class COvNoteEditWnd : public plat::Window {
public:
    static constexpr int kEditId = 888;

    COvNoteEditWnd();
    ~COvNoteEditWnd() override;

    // Takes the annotation as its note when it is a live note; keeps the previous one otherwise.
    int SetNote(CqzOvBase* annotation);
    CqzOvObjNote* note() const noexcept;
    void SetBackColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    // The note's font (image pixels) scaled to the view for the edit.
    void SetEditFont(const OvLogFont* font);
    // The close box: the note keeps what was typed and the edit ends.
    void CloseEdit();

    // Shows the popup at rect (screen pixels), owned by the view window.
    bool Open(plat::WindowHandle view, const plat::Rect& rect, std::string_view caption);
    std::string EditText() const;
    void SetEditText(std::string_view text);
    // The edit's lines, as it breaks its text at CR LF (a lone LF too).
    std::vector<std::string> EditLines() const;
    // The line holding a character offset of the edit's text.
    int LineOfOffset(int offset) const;
    // Moves the popup, kept with at least 2 pixels of it on the image.
    void MoveTo(const plat::Rect& rect);
    // The popup's box kept inside the limit by at least 2 pixels on each
    // side (screen pixels; border and caption of its frame around the box).
    static plat::Rect KeepOnImage(const plat::Rect& window, const plat::Rect& limit, int border, int caption);

    COLORREF backColour = 0xFFFFFF;   // the edit's colours
    COLORREF textColour = 0;
    plat::ControlFont editFont;
    std::int32_t caretOffset = 0;     // where the caret stands (nothing is selected)
    plat::Rect windowRect;            // the last place while not minimised

protected:
    void onCreate() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onSize(int width, int height) override;
    void onClose() override;

private:
    void FitEdit();
    // The place on the screen where the note's view shows the image.
    bool ImageLimit(plat::Rect& limit) const;

    CqzOvObjNote* note_ = nullptr;
};

class CqzOvObjNote : public CqzOvBase {
public:
    static const OvRuntimeClass kClass;
    static constexpr int kSchema = 2;
    // The edit holds at most this many characters, and reads a line of at most kMaxLine.
    static constexpr std::size_t kMaxText = 32766;
    static constexpr std::size_t kMaxLine = 4095;
    // The rows' margin inside the box, view pixels.
    static constexpr std::int32_t kMargin = 8;

    CqzOvObjNote();
    ~CqzOvObjNote() override;

    const OvRuntimeClass* GetRuntimeClass() const override;
    void Serialize(OvArchive& archive) override;
    // The presentation-text object of the overlay file.
    int WriteStructuredFields() override;
    int ReadStructuredFields() override;
    std::uint8_t GetObjectKind() const override { return 1; }
    std::uint16_t GetTypeCode() const override { return kOvNote; }
    int Attach(COvHost* manager) override;
    void CopyFrom(const CqzOvBase& other) override;
    int TrackCreate(int interactive, int programmatic, QzOvRepaint* repaint) override;
    // Ends a running edit first (keeping the text).
    int Deactivate() override;
    int CanBeginEdit() override;
    int BeginEdit() override;
    // May delete the note (one empty row left).
    int EndEdit(int keep, QzOvRepaint* repaint) override;
    // The popup stays over the note, its font at the new scale.
    void FollowView(const QzOvDisplayInfo& before) override;
    void ShowEditFont();
    int GetAttributes(QzOvAttributes* record) override;
    int SetAttributes(const QzOvAttributes* record) override;
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    int EditProperties() override;
    int FitFont(int flag) override;
    void GetUpdateRect(OvRect* out) override;
    int GetLongestLine() override;
    int GetLineCount() override;
    void SetTitle(std::string_view title) override;
    int SnapFillColor() const override { return 1; }
    COLORREF DefaultFillColor() const override { return 0x00FFFF; }
    std::uint16_t DefaultLineWidth() const override { return 1; }
    int DefaultTransparent() const override { return 0; }
    int DefaultRotateWithImage() const override { return 0; }
    void SetFillColor(COLORREF colour) override;
    void SetLineColor(COLORREF colour) override;
    void SetFont(const OvLogFont* font) override;
    std::optional<OvLogFont> DefaultFont() const override;
    void AfterLoad(COvHost* manager, const QzOvDisplayInfo* display) override;
    void Draw() override;
    std::string GetKindName() const override;
    std::string GetKindText() const override;
    int GetPropertyDialogId() const override { return 136; }

    // ---- the note's own operation ----
    virtual int CopyFromNote(const CqzOvObjNote& other);

    // The font height drawn at the view's scale: the record's, or the
    // minimum note height over the scale when that is larger on the screen;
    // the width follows in proportion.
    static OvLogFont FontAtScale(const OvLogFont& font, std::int32_t minimumHeight, std::int32_t scaleNumerator);
    // The rows as the edit shows them, joined by CR LF and cut at kMaxText;
    // *cut tells whether rows were left out.
    std::string JoinedText(bool* cut = nullptr) const;

    OvLogFont& fontRecord() { return *font; }
    const OvLogFont& fontRecord() const { return *font; }

    std::int32_t noteActive = 0;
    std::int32_t insertMode = 1;           // kept and stored; the edit decides how it types
    std::vector<CNoteLineInfo> m_oText;    // top to bottom; never empty while active
    std::vector<CNoteLineInfo> undoRows;
    std::int32_t caretOffset = 0;          // in the joined text, as the edit counts
    std::int32_t caretRow = 0;
    std::int32_t editIndex = -1;
    COvNoteEditWnd popup;
    plat::WindowHandle savedFocus;
    plat::WindowHandle savedActive;

private:
    // The edit's lines become the rows.
    void TakeEditLines();
    void ResetRows();
};

} // namespace qzov
