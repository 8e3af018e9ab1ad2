// The page size dialog, answered as a user answers it, its values kept in
// the engine's profile; and shown by the Qt view as people see it.

#include "viewer/engines/text/tests/text_fixture.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/profile.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

using namespace texttest;

namespace {

// Drives the page size dialog through the engine's entry points with scripted answers, then reads
// the results from the profile, the return codes and the message boxes. An answer is registered
// before the call that opens the dialog, because that call returns when the dialog has ended. The
// last test shows the same dialog through Qt instead.
constexpr UINT kPageSize = 107;

class PageSizeDialog : public TextEngineTest {
protected:
    std::int32_t install() { return fn<std::int32_t (*)(void*)>("ImageEngInstall")(nullptr); }
    std::int32_t configAll() { return fn<std::int32_t (*)(std::uint32_t, void*)>("ImageEngConfigAll")(instance_, nullptr); }
    // A missing key reads as an empty string, so it cannot pass for a stored number.
    std::string stored(const char* key)
    {
        char value[32] = "";
        plat::profileGetString("DEFAULTS", key, "", value, sizeof value, "lumotext");
        return value;
    }
};

} // namespace

TEST_F(PageSizeDialog, OkKeepsHundredthsAndWritesThemToTheProfile)
{
    qantest::UiScript ui;
    ui.answer(kPageSize, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Page Size");
        for (int margin : {1018, 1019, 1020, 1021})
            d.type(margin, "0.5");
        // The third decimal is cut, not rounded: 11.257 is kept as 1125 hundredths, where rounding
        // would give 1126.
        d.type(1015, "11.257");
        d.type(1016, "8.29");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(install(), 1);
    EXPECT_EQ(stored("PAGE LENGTH"), "1125");
    EXPECT_EQ(stored("PAGE WIDTH"), "829");
    EXPECT_EQ(stored("MARGIN RIGHT"), "50");
    EXPECT_EQ(stored("MARGIN BOTTOM"), "50");
    // Shown again as kept.
    std::string shown;
    ui.answer(kPageSize, [&](plat::DialogDriver& d) {
        shown = d.text(1015);
        d.press(plat::IDCANCEL);
    });
    // Cancelling still gives 1 here, while install() gives 2 for a cancelled dialog.
    EXPECT_EQ(configAll(), 1);
    EXPECT_EQ(shown, "11.25");
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, std::uint32_t)>("ImageEngDisplayConfig")(instance_, 0), 2);
    EXPECT_EQ(fn<std::int32_t (*)(void*)>("ImageEngInstall")(reinterpret_cast<void*>(std::uintptr_t{0xFFFF7})), 0);
    EXPECT_EQ(error(), 5u);
}

TEST_F(PageSizeDialog, MarginsLargerThanThePageAndValuesOutOfRangeKeepItOpen)
{
    // The margin check is strict: on a length of 11, 6 + 5.5 = 11.5 is refused but 5.5 + 5.5 = 11
    // is accepted. Accepted margins may carry over into the later cases, which therefore type a
    // value that is refused by itself.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> typed;
        const char* box;   // the message shown, or none
    } cases[] = {
        {"top and bottom over the length", {{1019, "6"}, {1020, "5.5"}}, "The top and bottom margins are larger than the page length."},
        {"left and right over the width", {{1021, "4"}, {1018, "4.6"}}, "The left and right margins are larger than the page width."},
        {"margins exactly the length", {{1019, "5.5"}, {1020, "5.5"}}, nullptr},
        {"beyond 45.5", {{1015, "46"}}, "Please enter a number between 0 and 45.5."},
        {"an empty field", {{1019, ""}}, "Please enter a number."},
        {"a number with letters after it", {{1020, "1.5in"}}, "Please enter a number."},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        bool stayed = false;
        ui.answer(kPageSize, [&](plat::DialogDriver& d) {
            for (const auto& [id, text] : c.typed)
                d.type(id, text);
            d.press(plat::IDOK);
            // Read straight after OK: an accepted dialog has ended by now, a refused one is still
            // open and needs the cancel below, or install() would not return.
            stayed = !static_cast<plat::Dialog&>(d.window()).isEnded();
            if (stayed)
                d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(install(), c.box ? 2 : 1) << c.what;
        EXPECT_EQ(stayed, c.box != nullptr) << c.what;
        if (c.box) {
            ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.what;
            EXPECT_EQ(ui.messageBoxes()[0].text, c.box) << c.what;
        }
    }
    // Nobody answers: the dialog could not run.
    plat::HeadlessUi silent;
    // The scripts of the loop are gone with their scope, so no answer is left for this dialog.
    EXPECT_EQ(configAll(), 0);
}

TEST_F(PageSizeDialog, ShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-text-page-size.png", kPageSize,
                                [&] { install(); });
    // Takes the Qt view out again, so that later tests in the process do not run through it.
    plat::setWindowView(nullptr);
}
