// designer/areas/application/tests/libapp_test.cpp — the library's
// application settings over a Holdfast library on disk: the default service
// user, the password kept unless a new one is typed, limits of a cleared
// switch left as stored, and the property combos' none entry.

#include "designer/areas/application/libappdlg.h"
#include "designer/areas/application/tests/editorfixture.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/dmobj.h"
#include "core/util/encryption.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace cfgtw;

std::string decrypted(const char* text)
{
    char plain[64] = {};
    DWORD size = sizeof plain;
    if (!text[0] || !vyxutil_utlStringDecrypt(plain, &size, text, nullptr, 0))
        return {};
    return std::string(plain, size);
}

class LibAppEditor : public cfgtwtest::EditorFixture {
protected:
    LibAppEditor() : EditorFixture("cfgtw_libapp_repository_") {}
    std::unique_ptr<LibCfg> blank()
    {
        auto c = std::make_unique<LibCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(c.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg,
                                  nullptr);
        putField(c->hdr.achName, "Library Configuration");
        return c;
    }
    std::unique_ptr<LibCfg> stored()
    {
        auto c = blank();
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(c.get()), lib, {}), S_OK);
        return c;
    }
    void write(const LibCfg& c)
    {
        const LONG mode = vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(blank().get()), lib, {}) == S_OK
                              ? kModeEdit : kModeNew;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(&c), nullptr, mode, lib, {}), S_OK);
    }
    bool edit(LONG mode, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kLibAppDialog, body);
        auto record = blank();
        LibAppDialog dialog(lib, record.get(), mode);
        dialog.doModal();
        return dialog.stored();
    }
};

TEST_F(LibAppEditor, TheServiceAccountAndTheLimitsAreKeptAsTheRulesSay)
{
    auto c = blank();
    putField(c->achAdminUserId, "runner");
    char secret[145] = {};
    DWORD size = sizeof secret;
    ASSERT_TRUE(vyxutil_utlStringEncrypt(secret, &size, "old-secret", 10, nullptr, 0));
    putField(c->achAdminPassword, secret);
    c->dwLoginFlags = 0x3u;   // switches 0 and 1
    c->lFailedLoginLimit = 5;
    c->lLockMinutes = 20;
    c->lInactivityMinutes = 45;
    c->lLoginValue4 = 7;
    write(*c);

    // Nothing typed into the password: the stored one stays; switch 1 cleared.
    EXPECT_TRUE(edit(kModeEdit, [](plat::DialogDriver& d) {
        d.select(kLaTabs, 2);
        EXPECT_EQ(d.text(kLaUser), "runner");
        EXPECT_NE(d.text(kLaPassword), "old-secret") << "the password is never shown";
        d.select(kLaTabs, 3);
        EXPECT_TRUE(d.enabled(kLaLimit3));
        EXPECT_FALSE(d.enabled(kLaLimit4)) << "switch 2 is clear";
        d.select(kLaTabs, 2);
        EXPECT_EQ(d.text(kLaLimit4), "10") << "its starting value";
        d.type(kLaUser, "   ");
        d.select(kLaTabs, 3);
        d.setCheck(kLaSwitch1, false);
        EXPECT_FALSE(d.enabled(kLaLimit3));
        d.type(kLaLimit1, "8");
        d.press(plat::IDOK);
    }));
    auto after = stored();
    EXPECT_STREQ(after->achAdminUserId, kDefaultServiceUser);
    EXPECT_EQ(decrypted(after->achAdminPassword), "old-secret");
    EXPECT_EQ(after->dwLoginFlags & 0xFu, 0x1u);
    EXPECT_EQ(after->lFailedLoginLimit, 8);
    EXPECT_EQ(after->lInactivityMinutes, 45) << "a cleared switch keeps its stored limit";
    EXPECT_EQ(after->lLoginValue4, 7);

    // A typed password replaces it, stored in its encrypted form.
    EXPECT_TRUE(edit(kModeEdit, [](plat::DialogDriver& d) {
        d.select(kLaTabs, 2);
        EXPECT_EQ(d.text(kLaUser), kDefaultServiceUser);
        d.type(kLaPassword, "new-secret");
        d.press(kLaApply);
        d.press(kLaClose);
    }));
    after = stored();
    EXPECT_EQ(decrypted(after->achAdminPassword), "new-secret");
    EXPECT_EQ(std::string(after->achAdminPassword).find("new-secret"), std::string::npos);

    // Read-only: every control but close is disabled, nothing is written.
    EXPECT_FALSE(edit(kModeView, [](plat::DialogDriver& d) {
        for (int id : {int(kLaUser), int(kLaPassword), int(kLaSwitch0), int(kLaApply), int(plat::IDOK)})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_TRUE(d.enabled(kLaClose));
        d.press(kLaClose);
    }));
}

// A library whose settings were never saved (as a new Brixom library keeps
// none) opens on the starting values, in View as in Modify, and shows no
// message; the first OK writes the record, which the next Modify reads.
TEST_F(LibAppEditor, ALibraryWithNoSettingsYetOpensOnTheStartingValuesAndOkWritesThem)
{
    ASSERT_NE(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(blank().get()), lib, {}, 0), S_OK)
        << "the library keeps settings already";
    ASSERT_TRUE(keepsNoSettings(lib));
    const auto startingValues = [](plat::DialogDriver& d) {
        d.select(kLaTabs, 2);
        EXPECT_EQ(d.text(kLaUser), kDefaultServiceUser);
        EXPECT_EQ(d.text(kLaPassword), "");
        d.select(kLaTabs, 3);
        for (int sw : {int(kLaSwitch0), int(kLaSwitch1), int(kLaSwitch2)})
            EXPECT_EQ(d.checked(sw), 1) << sw;
        EXPECT_EQ(d.text(kLaLimit1), "3");
        EXPECT_EQ(d.text(kLaLimit4), "10");
    };
    EXPECT_FALSE(edit(kModeView, [&](plat::DialogDriver& d) {
        startingValues(d);
        d.press(kLaClose);
    }));
    EXPECT_TRUE(keepsNoSettings(lib)) << "View wrote a record";

    EXPECT_TRUE(edit(kModeEdit, [&](plat::DialogDriver& d) {
        startingValues(d);
        d.select(kLaTabs, 2);
        d.type(kLaUser, "runner");
        d.press(kLaApply);   // the first record, then a change of it
        d.select(kLaTabs, 3);
        d.type(kLaLimit1, "7");
        d.press(plat::IDOK);
    }));
    EXPECT_FALSE(keepsNoSettings(lib));
    auto after = stored();
    EXPECT_STREQ(after->achAdminUserId, "runner");
    EXPECT_EQ(after->lFailedLoginLimit, 7);
    EXPECT_TRUE(edit(kModeEdit, [](plat::DialogDriver& d) {
        d.select(kLaTabs, 2);
        EXPECT_EQ(d.text(kLaUser), "runner");
        d.press(plat::IDOK);
    }));
}

// The refusal of a service account that does not log in names the account
// and says why nothing was saved: its box once came up without a word.
TEST_F(LibAppEditor, ARefusedServiceAccountIsNamedInItsBox)
{
    std::string text;
    ui.answerMessageBoxOnce([&](const plat::SeenMessageBox& box) {
        text = box.text;
        return plat::IDOK;
    });
    showRefusal({}, plat::hresult(0x80044E08), "runner");
    EXPECT_NE(text.find("runner"), std::string::npos) << "the box: \"" << text << "\"";
    EXPECT_NE(text.find("saved"), std::string::npos) << "the box: \"" << text << "\"";
}

TEST_F(LibAppEditor, AnEmptyPropertyNameShowsTheNoneEntry)
{
    utlVyxList names{};
    ASSERT_EQ(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib, 0, {}), S_OK);
    const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
    ASSERT_GT(count, 0u) << "the library has properties";
    const NameEntry first = vyxutil_utlVyxListItems<NameEntry>(names)[0];
    vyxdmobj_NameListFree(&names);
    const std::string shown = fieldText(first.achDisplayName[0] ? first.achDisplayName : first.achName);

    auto c = blank();
    putField(c->properties.achState, fieldText(first.achName));
    write(*c);
    EXPECT_TRUE(edit(kModeEdit, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(20212), areaString(20250));
        EXPECT_EQ(d.text(20214), shown);
        EXPECT_TRUE(d.select(20216, 0));
        d.press(plat::IDOK);
    }));
    auto after = stored();
    EXPECT_EQ(after->properties.achClass[0], 0);
    EXPECT_STREQ(after->properties.achState, first.achName);
    EXPECT_STREQ(after->properties.achCompoundRelation, first.achName);
}

} // namespace
