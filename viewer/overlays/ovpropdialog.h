// viewer/overlays/ovpropdialog.h — the overlay library's own dialogs, built
// on the platform's dialog model (platform/window.h) and shown by its Qt
// view:
//
// COvPropertiesDlg, one class for every kind (template: the annotation's
// GetPropertyDialogId), edits colours, line width, the two head values,
// orientation, flags, text, title and font. While "Preview" (1150, one
// setting for the whole process, on when the library loads) is checked every
// change shows on the image at once; Cancel puts every value back.
//
//   1213/1214 fill and line colour swatches (double-click: the colour
//             dialog); for the note (136) and highlight (126) colour lists
//   1138/1139 fill and line colour buttons      1219 font   1166 make default
//   1218 line width, 1151 angle, 1152 head length (signed numbers kept in
//             their limits; the angle wraps), each with an up and a down
//             spin (1216/1217, 1158/1161, 1160/1159) that repeats while held
//   1142 transparent  1147 rotate with the image  1148 text option  1150 preview
//   1185 orientation  1154 text  1186/1187 name  1189 title (note)  1113 help
//
// COvNoteFontDlg (2004): three faces (1296), sizes by pitch (1297), bold
// (1302), italic (1301) and a sample (1300), in place of the font dialog for
// a note. COvStampChooserDlg (124): the library's stamps (1173) to choose
// one from, and delete (1194).
#pragma once

#include "viewer/overlays/ovbase.h"

#include "platform/window.h"

#include <array>
#include <optional>
#include <string>

namespace qzov {

// The process-wide preview setting of the property dialogs.
bool& ovPropertyPreview() noexcept;

// A spin button: a picture that steps its field on a click and repeats
// while the mouse holds it.
struct COvSpinButton {
    int id = 0;
    int field = 0;
    int step = 0;
    bool pressed = false;
    bool focused = false;
};

class COvPropertiesDlg : public plat::Dialog {
public:
    static constexpr UINT kRepeatTimer = 1;
    static constexpr UINT kFirstRepeatMs = 300;

    explicit COvPropertiesDlg(CqzOvBase& annotation);
    ~COvPropertiesDlg() override;

    // Working values, as the dialog shows them now.
    COLORREF fillColour = 0;
    COLORREF lineColour = 0;
    std::int32_t lineWidth = 0;
    std::int32_t headAngle = 0;
    std::int32_t headLength = 0;
    std::uint16_t orientation = 0;
    std::optional<std::string> text;
    std::string name;
    std::string title;
    int transparent = 0;
    int rotateWithImage = 0;
    int textOption = 0;
    std::optional<OvLogFont> font;
    bool listMode() const noexcept { return listMode_; }
    // The interval the spins' repeat timer was last set to, ms.
    UINT repeatInterval() const noexcept { return repeatMs_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onTimer(UINT id) override;
    void onOK() override;
    void onCancel() override;
    void onDestroy() override;

private:
    struct Saved {
        COLORREF fill, line;
        std::int32_t width, angle, length;
        std::uint16_t orientation;
        int transparent, rotate, option;
        std::optional<std::string> text;
        std::string title, name;
        std::optional<OvLogFont> font;
    };

    void takeNumber(int field);
    void setField(int field, std::int32_t value);
    void step(const COvSpinButton& spin);
    void preview(bool noteChange);
    void apply(OvRect* repaint);
    void fixAngle();
    void chooseColour(bool fill);
    void chooseFont();
    void makeDefaults();
    void showSwatches();
    // Rows of label, field and spins, the check boxes, then the buttons.
    void layOut();
    std::int32_t& valueOf(int field);
    std::uint16_t lowOf(int field) const;
    std::uint16_t highOf(int field) const;
    void message(int textId, int focusId);

    CqzOvBase& a_;
    Saved saved_{};
    std::uint16_t limits_[6] = {};
    std::int32_t lastValidWidth_ = 0;
    bool listMode_ = false;
    bool filling_ = false;    // values are being set: no preview
    int cancelText_ = 0;      // the Cancel button says what making defaults made of it
    bool firstTick_ = false;
    UINT repeatMs_ = 0;
    OvRect lastRepaint_;
    std::array<COvSpinButton, 6> spins_{};
    plat::ImageListHandle swatches_;
};

class COvNoteFontDlg : public plat::Dialog {
public:
    static constexpr UINT kTemplate = 2004;

    COvNoteFontDlg();
    ~COvNoteFontDlg() override;

    // Before doModal: the note's font (a height of 0 counts as -27) and text colour.
    void setFont(const OvLogFont& font, COLORREF textColour);
    // After IDOK: the font chosen.
    const OvLogFont& font() const noexcept { return font_; }
    const std::string& sizeText() const noexcept { return size_; }

    // The font height of a size in points for a pitch (1 fixed, 2 variable),
    // and the size shown for a height.
    static std::int32_t heightForSize(int pitch, const std::string& size);
    static std::string sizeForHeight(int pitch, std::int32_t height);
    // 1 for "Courier" and "Courier New", else 2.
    static int pitchOfFace(const std::string& face);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    // The face, its pitch and the height of the size into the record.
    void takeFace();
    void update();
    void fillSizes();

    OvLogFont font_;
    std::string face_;
    std::string size_;
    COLORREF colour_ = 0;
};

class COvStampChooserDlg : public plat::Dialog {
public:
    static constexpr UINT kTemplate = 124;

    explicit COvStampChooserDlg(COvHost* manager);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void fill();
    void deleteSelected();

    COvHost* manager_;
};

// Runs the property dialog of an annotation over its view: IDOK, IDCANCEL,
// or -1 when it could not be shown.
int runOvPropertiesDialog(CqzOvBase& annotation);

} // namespace qzov
