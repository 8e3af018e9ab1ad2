// client/dialogs/tests/qtview_test.cpp — the dialogs as people see them: the
// profile form with a field of every kind, the error dialog and the preview
// rendered by the Qt view (offscreen) into PNG files under the build folder,
// with every visible control inside the dialog, no two overlapping and no
// text wider than its control.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/tests/dlgtest.h"
#include "platform/gui/qtview.h"
#include "platform/winuser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

using namespace cldlg;
using namespace dlgtest;

class QtDialogs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)"; }
    void TearDown() override { plat::setWindowView(nullptr); }
};

// Ends a modal dialog a failed test left open, so that nothing hangs.
std::unique_ptr<QTimer> watchdog()
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        if (auto* d = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow())); d && !d->isEnded())
            d->endDialog(-99);
    });
    timer->start(10000);
    return timer;
}

int textWidth(const QWidget* w, const QString& text)
{
    return w->fontMetrics().horizontalAdvance(text);
}

// Saves the picture and checks what a person sees; the number of controls looked at.
int checkPicture(QWidget* dialog, const char* file)
{
    QApplication::processEvents();
    const QImage shot = dialog->grab().toImage();
    const QString folder = QStringLiteral(QAN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/" + file)) << file;
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << file << ": the dialog was drawn";

    std::vector<QWidget*> shown;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->objectName().startsWith("control-") && w->isVisible())
            shown.push_back(w);
    const QRect inside = dialog->rect();
    for (QWidget* w : shown) {
        const QRect g(w->mapTo(dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(g)) << file << ": " << w->objectName().toStdString() << " lies outside";
        QString text;
        int room = w->width();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            text = box->title();
            room -= 16;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                // The style's own measure: the mark, its spacing and the text.
                EXPECT_LE(w->sizeHint().width(), w->width())
                    << file << ": " << w->objectName().toStdString() << " \"" << button->text().toStdString()
                    << "\" is cut";
            } else {
                text = button->text();
                room -= 6;
            }
        }
        if (!text.isEmpty()) {
            for (const QString& line : text.split('\n'))
                EXPECT_LE(textWidth(w, line), room) << file << ": " << w->objectName().toStdString() << " \""
                                                    << line.toStdString() << "\" is cut";
            EXPECT_GE(w->height(), w->fontMetrics().height()) << file << ": " << w->objectName().toStdString()
                                                             << " is lower than its text";
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t k = i + 1; k < shown.size(); ++k) {
            if (qobject_cast<QGroupBox*>(shown[i]) || qobject_cast<QGroupBox*>(shown[k]))
                continue;   // frames hold the fields they frame
            const QRect a(shown[i]->mapTo(dialog, QPoint(0, 0)), shown[i]->size());
            const QRect b(shown[k]->mapTo(dialog, QPoint(0, 0)), shown[k]->size());
            EXPECT_FALSE(a.intersects(b)) << file << ": " << shown[i]->objectName().toStdString() << " overlaps "
                                          << shown[k]->objectName().toStdString();
        }
    return static_cast<int>(shown.size());
}

// Looks at the dialog of the template once it is up, then presses one of its buttons.
void whenShown(UINT templateId, std::function<void(QWidget*, plat::Window&)> look, int pressId)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, templateId, look, pressId] {
        plat::Window* window = plat::windowFromHandle(plat::activeWindow());
        if (!window || window->templateId() != templateId)
            return;
        poll->stop();
        poll->deleteLater();
        plat::gui::refreshNow();
        QApplication::processEvents();
        QWidget* dialog = plat::gui::widgetOfWindow(window->handle());
        ASSERT_NE(dialog, nullptr);
        look(dialog, *window);
        plat::UserInput(*window).click(pressId);
    });
    poll->start();
}

// A form of every field kind, with options, group boxes and a status bar.
struct EveryKind {
    Library lib{"ShotLib", vyxLibTypeHoldfastMgr};
    Record action{vyxDmObjTypeActionCfg, "Check In Drawing", vyxLibTypeHoldfastMgr};
    Profile profile{vyxLibTypeHoldfastMgr};
    EveryKind()
    {
        lib.writePropertyValues("Status", {"Draft", "In review", "Released"});
        lib.writePropertyValues("Material", {"Steel", "Aluminium", "Brass"});
        profile.add("Title", "Main pump housing");
        profile.add("Number", "D-1042");
        profile.add("Status", "In review");
        profile.add("Material", "Steel");
        profile.add("Keywords", "pump, housing", 200);
        profile.add("Notes", "Cast part.\r\nMachined faces marked.", 500);
        profile.add("Approved", "Y");
        profile.add("Finish", "M");
        profile.add("Due", "2026-12-24-09.30.00.000000", 32);
        profile.add("Code", "", 16);
        profile.add("Supplier", "ACME Castings");
        auto& cfg = *action.as<ActionCfg>();
        cfg.dwAction = 10 | kActionShowsForm;
        std::memset(cfg.adwOptions, 0, sizeof cfg.adwOptions);
        cfg.adwOptions[0] = 0x0008 | 0x0004 | 0x0020 | 0x0080;
        FormDef& f = cfg.form;
        std::strcpy(f.achTitle, "Check In Drawing");
        f.lWidth = 760;
        f.lHeight = 560;
        f.dwWindowFlags = 1;
        f.dwHeaderFlags = 1;
        std::strcpy(f.achHeaderCaption, "Document");
        f.dwBodyFlags = 1;
        std::strcpy(f.achBodyCaption, "Properties");
        f.lHeaderColumns = 2;
        f.lBodyColumns = 2;
        f.aHeaderFields[0] = fieldDef(kFieldDisplay, "Number", "Number");
        f.aHeaderFields[1] = fieldDef(kFieldText, "Title", "Title", kFieldRequired);
        f.aHeaderFields[2] = fieldDef(kFieldList, "Status", "Status");
        f.aHeaderFields[3] = fieldDef(kFieldCombo, "Material", "Material");
        PropertyEntry* b = f.aBodyFields;
        b[0] = fieldDef(kFieldText, "Keywords", "Keywords", kFieldMultiValue);
        b[1] = fieldDef(kFieldText, "Code", "Part code");
        setDefText(b[1], 124, "?" "?-####");
        b[2] = fieldDef(kFieldMultiLine, "Notes", "Notes", 0, 2);
        b[3] = fieldDef(kFieldCheckBox, "Approved", "Approval");
        setDefText(b[3], kPropertyText116, "Approved for release");
        setDefText(b[3], kPropertyText149, "Y");
        setDefText(b[3], 214, "N");
        b[4] = fieldDef(kFieldRadio, "Finish", "Finish");
        setDefText(b[4], kPropertyText116, "Raw");
        setDefText(b[4], kPropertyText149, "R");
        setDefText(b[4], kPropertyText214, "Painted");
        setDefText(b[4], kPropertyText247, "P");
        setDefText(b[4], kPropertyText312, "Machined");
        setDefText(b[4], kPropertyText345, "M");
        b[4].lNumber3 = 1;
        b[5] = fieldDef(kFieldDate, "Due", "Due date");
        setDefNumber(b[5], kPropertyValue, kSubtypeDate);
        b[6] = fieldDef(kFieldLabel, "", "Supplier details follow the order.");
        b[7] = fieldDef(kFieldPlugin, "Supplier", "Supplier");
        setDefText(b[7], kPropertyText116, "Supplier Lookup");
        lib.write(action.object);
    }
};

TEST_F(QtDialogs, ProfileFormOfEveryFieldKind)
{
    EveryKind form;
    Record cmd(vyxDmObjTypeDmCmd, "", vyxLibTypeHoldfastMgr);
    std::memcpy(reinterpret_cast<BYTE*>(cmd.object) + kCmdOptions, form.action.as<ActionCfg>()->adwOptions, 12);
    int looked = 0;
    whenShown(
        kProfileFormTemplate, [&](QWidget* dialog, plat::Window&) {
            looked = checkPicture(dialog, "profile-form.png");
            EXPECT_EQ(dialog->width(), 760);
        },
        kFormCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdProcess(nullptr, form.profile.get(), 10, reinterpret_cast<DmCmd*>(cmd.object),
                                      "Check In Drawing", form.lib.get(), plat::HWND{}),
              2);
    EXPECT_GT(looked, 30) << "the fields, their labels, options, frames and buttons";
}

TEST_F(QtDialogs, ProfileFormScrolledAndResized)
{
    EveryKind form;
    form.action.as<ActionCfg>()->form.lHeight = 330;
    form.lib.write(form.action.object);
    whenShown(
        kProfileFormTemplate, [&](QWidget* dialog, plat::Window& window) {
            checkPicture(dialog, "profile-form-scrolling.png");
            EXPECT_TRUE(plat::gui::widgetOfControl(window.handle(), kFormScrollBar)->isVisible());
            plat::UserInput(window).setValue(kFormScrollBar, 1);
            plat::gui::refreshNow();
            checkPicture(dialog, "profile-form-scrolled.png");
            dialog->resize(520, 420);
            plat::gui::refreshNow();
            checkPicture(dialog, "profile-form-resized.png");
        },
        kFormCancel);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdProcess(nullptr, form.profile.get(), 30, nullptr, "Check In Drawing", form.lib.get(),
                                      plat::HWND{}),
              2);
}

TEST_F(QtDialogs, ErrorDialog)
{
    Record record(vyxDmObjTypeErrorDisplay, "");
    vyxdmerror_formatArgs(&record.as<ErrorDisplay>()->errorDesc, plat::hresult(0x80044802), "Drawing number");
    int looked = 0;
    whenShown(13760, [&](QWidget* dialog, plat::Window&) { looked = checkPicture(dialog, "error-dialog.png"); }, 13766);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_DisplayError(record.as<ErrorDisplay>(), nullptr, 0), kErrorDlgOk);
    EXPECT_GE(looked, 5);
}

TEST_F(QtDialogs, Preview)
{
    EveryKind form;
    int looked = 0;
    whenShown(kProfileFormTemplate, [&](QWidget* dialog, plat::Window&) { looked = checkPicture(dialog, "form-preview.png"); },
              kFormOk);
    auto guard = watchdog();
    EXPECT_EQ(vyxclientdlg_cmdPreview(form.action.object, form.lib.get(), plat::HWND{}), S_OK);
    EXPECT_GT(looked, 30);
    EXPECT_EQ(form.action.as<ActionCfg>()->form.lWidth, 760);
}

} // namespace
