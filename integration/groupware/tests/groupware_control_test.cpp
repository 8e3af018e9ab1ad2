// integration/groupware/tests/groupware_control_test.cpp — the groupware form
// control: its persisted properties, its button and click through the
// integration object, and its property pages.

#include "integration/groupware/kestox/kestoctrl.h"
#include "integration/groupware/tests/gwfixture.h"

#include "platform/module.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

namespace gwcontrol {
namespace {

using namespace kestox;

TEST(GroupwareControl, PropertiesPersistByTheirNamesAndZeroExtentsTakeTheDefaults)
{
    KestoControl c;
    EXPECT_EQ(c.properties().width, 1800u);
    c.setWidth(0);
    c.setHeight(0);
    EXPECT_EQ(c.properties().width, 1800u);
    EXPECT_EQ(c.properties().height, 700u);
    EXPECT_TRUE(c.changed());
    c.setCaption("Save in\nLibrary");
    c.setItemApplied("Body");
    c.setType(kButtonSave);
    c.setEnabled(false);
    c.setWidth(2540);
    const std::string text = writeProperties(c.properties());
    EXPECT_EQ(text, "_cx=2540\n_cy=700\nCaption=Save in Library\nEnabled=0\nItemApplied=Body\nType=1\n");
    KestoControl loaded;
    ASSERT_TRUE(loaded.load(text));
    EXPECT_FALSE(loaded.changed());
    EXPECT_EQ(writeProperties(loaded.properties()), text);

    const struct {
        const char* text;
        bool read;
    } inputs[] = {
        {"Type=7\r\nUnknown=kept out\n\n", true},  // a type out of range is kept: a click does nothing
        {"_cx=0\n", true},
        {"Caption\n", false},
        {"_cx=12cm\n", false},
        {"_cy=-1\n", false},
        {"Enabled=yes\n", false},
        {"", true},
    };
    for (const auto& in : inputs) {
        ControlProperties p;
        p.caption = "before";
        EXPECT_EQ(readProperties(in.text, &p), in.read) << in.text;
        if (!in.read) {
            EXPECT_EQ(p.caption, "before") << "a refused text changes nothing";
        }
        EXPECT_GT(p.width, 0u);
    }
    ControlProperties seven;
    ASSERT_TRUE(readProperties("Type=7\n", &seven));
    EXPECT_EQ(seven.type, 7);
}

// A click creates the integration object and asks it by the button type:
// attach with no owner and an omitted id argument, save owned by the form's
// window; the item as the third argument.
TEST(GroupwareControl, AClickAsksTheIntegrationObjectByTheButtonsType)
{
    qantest::UiScript ui;
    const plat::ModuleHandle fake = plat::loadModule(QAN_GROUPWARE_FAKE_INTEGRATION);
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(fake, "DllRegisterServer")(), S_OK);
    auto takeCalls = plat::moduleFunction<const char* (*)()>(fake, "fakeintegration_takeCalls");
    takeCalls();
    plat::Window host;
    ASSERT_TRUE(host.create());
    KestoControl c;
    c.setCaption("A caption far wider than the little button it is on");
    c.setItemApplied("Body");
    ASSERT_TRUE(c.create(host, {0, 0, 40, 20}));
    ASSERT_NE(c.button(), nullptr);
    EXPECT_EQ(c.button()->text(), c.properties().caption);
    const plat::ControlRect r = *c.button()->placement();
    EXPECT_GT(r.right - r.left, 40) << "at least as wide as its caption";
    c.resize(10, 10);
    EXPECT_EQ(c.button()->placement()->right - c.button()->placement()->left, r.right - r.left) << "measured once";

    const struct {
        int32_t type;
        std::string calls;
    } clicks[] = {
        {kButtonAttach, "AttachDoc 0 missing bstr Body\n"},
        {kButtonSave, "SaveDoc " + std::to_string(host.handle().id) + " missing bstr Body\n"},
        {kButtonCheckin, ""},
        {9, ""},
    };
    for (const auto& k : clicks) {
        c.setType(k.type);
        c.click();
        EXPECT_EQ(std::string(takeCalls()), k.calls) << k.type;
    }
    c.setCaption("Later");
    EXPECT_NE(c.button()->text(), "Later") << "the button keeps what it was made with";
}

TEST(GroupwareControl, TheDisplayPageOverTwoControlsOpensEmptyAndWritesBoth)
{
    qantest::UiScript ui;
    KestoControl a, b;
    a.setCaption("A");
    b.setType(kButtonSave);
    ui.answerOnce(kDisplayPage, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kCaptionEdit), "");
        EXPECT_EQ(d.text(kWidthEdit), "");
        EXPECT_EQ(d.items(kTypeList).size(), 5u);
        d.selectText(kTypeList, d.items(kTypeList)[1]);
        d.type(kCaptionEdit, "  Save  ");
        d.type(kWidthEdit, "2.54");
        d.type(kHeightEdit, "x");
        d.press(kDisabledCheck);
        d.press(kPageApply);
        d.press(kPageClose);
    });
    DisplayPage page({&a, &b});
    page.doModal();
    for (KestoControl* c : {&a, &b}) {
        EXPECT_EQ(c->properties().type, kButtonSave);
        EXPECT_EQ(c->properties().caption, "Save");
        EXPECT_EQ(c->properties().width, 2540u);
        EXPECT_EQ(c->properties().height, 700u) << "no number: the default";
        EXPECT_FALSE(c->properties().enabled);
    }
    EXPECT_FALSE(page.isDirty()) << "applied";

    KestoControl one;
    one.setItemApplied("Notes");
    one.setWidth(1800);
    ui.answerOnce(kGeneralPage, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kItemEdit), "Notes");
        d.type(kItemEdit, " Body ");
        d.press(kPageApply);
        d.press(kPageClose);
    });
    GeneralPage general({&one});
    general.doModal();
    EXPECT_EQ(one.properties().itemApplied, "Body");
    ui.answerOnce(kDisplayPage, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kWidthEdit), "1.80");
        EXPECT_EQ(d.checked(kDisabledCheck), 0);
        d.press(kPageClose);
    });
    DisplayPage single({&one});
    single.doModal();
}

}  // namespace
}  // namespace gwcontrol
