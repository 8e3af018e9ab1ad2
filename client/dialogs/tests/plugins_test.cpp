// client/dialogs/tests/plugins_test.cpp — the client-side plug-ins of an
// action: before the form they may refuse the command or let it go on
// without a form; on OK they may keep the form open.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/tests/dlgtest.h"
#include "core/util/vyxlist.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace cldlg;
using namespace dlgtest;

// Runs an action through vyxclientdlg_cmdProcess with two plug-ins attached, one before the form
// and one on its OK button. The fixture stores the plug-in configurations and the action in a
// library. A test then sets environment variables for the plug-in program's answer, scripts the
// windows and calls run(). The program's runs are counted as lines of a file whose path also goes
// out through the environment. Variables and window answers must be in place before run(), because
// the dialogs open and close inside that call.
constexpr DWORD kRunProgram = 2 | (1u << 2);
constexpr int kMessageId = 13764;

class ClientPlugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both configurations start the same program, so runs() counts the two moments together.
        for (const char* name : {"Before", "OnOk"}) {
            Record cfg(vyxDmObjTypePluginCfg, name);
            cfg.as<PluginCfg>()->dwFlags = 2;
            PluginFileEntry program{};
            program.dwFlags = kRunProgram;
            std::strcpy(program.achText1, QAN_CLIENT_PLUGIN_PROGRAM);
            vyxutil_utlVyxListAdd(&cfg.as<PluginCfg>()->files, &program, sizeof program);
            lib.write(cfg.object);
        }
        auto& a = *action.as<ActionCfg>();
        a.dwAction = 30 | kActionShowsForm;
        // The first index is the moment: 0 runs before the form, 1 on OK.
        std::strcpy(a.aachPlugins[0][0], "Before");
        std::strcpy(a.aachPlugins[1][0], "OnOk");
        a.form.lHeaderColumns = 1;
        a.form.aHeaderFields[0] = fieldDef(kFieldText, "Title", "Title");
        lib.write(action.object);
        // Without this flag in the command neither plug-in runs; one test clears it to show that.
        setFieldAt<DWORD>(cmd.object, kCmdFlags, kCmdFlagClientPlugins);
        profile.add("Title", "Pump");
        // Lines left by an earlier test would be added to this one's count.
        fs::remove(runs_);
    }
    HRESULT run() { return vyxclientdlg_cmdProcess(nullptr, profile.get(), 30, command(), "Plugged", lib.get(), {}); }
    DmCmd* command() { return reinterpret_cast<DmCmd*>(cmd.object); }
    // A missing file gives 0, since the first getline fails at once. That is the expected state
    // when no plug-in ran.
    int runs() const
    {
        std::ifstream in(runs_);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

    Library lib{"PluginLib"};
    Record action{vyxDmObjTypeActionCfg, "Plugged"};
    Record cmd{vyxDmObjTypeDmCmd, ""};
    Profile profile;
    // Must be declared before runsEnv_, which is initialised from it; members are built in the
    // order of declaration.
    fs::path runs_ = qantest::dataHome() / "plugin-runs.txt";
    qantest::ScopedEnvironment runsEnv_{"QAN_TEST_PLUGIN_RUNS", runs_.string()};
};

TEST_F(ClientPlugins, BeforeTheFormARefusalFailsTheCommandAndShowsTheMessage)
{
    qantest::ScopedEnvironment status("QAN_TEST_PLUGIN_STATUS", "1");
    qantest::ScopedEnvironment message("QAN_TEST_PLUGIN_MESSAGE", "Not in this state.");
    qantest::UiScript ui;
    std::string shown;
    ui.answer(13760, [&](plat::DialogDriver& d) {
        shown = d.text(kMessageId);
        d.press(13766);
    });
    int forms = 0;
    // No form is expected here. If one comes up it is counted and cancelled, so the test fails
    // instead of waiting.
    ui.answer(kProfileFormTemplate, [&](plat::DialogDriver& d) {
        ++forms;
        d.press(kFormCancel);
    });
    EXPECT_EQ(run(), E_FAIL);
    EXPECT_EQ(shown, "Not in this state.");
    EXPECT_EQ(forms, 0);
}

TEST_F(ClientPlugins, DoneBeforeTheFormSkipsEveryFormEvenAClientForm)
{
    qantest::ScopedEnvironment status("QAN_TEST_PLUGIN_STATUS", "2");
    action.as<ActionCfg>()->dwAction |= kActionClientForm;
    // The library already holds the record from SetUp, so a changed action has to be written
    // again.
    lib.write(action.object);
    qantest::UiScript ui;
    EXPECT_EQ(run(), S_OK);
    EXPECT_EQ(runs(), 1);
    EXPECT_TRUE(ui.windows().empty()) << "no form, no message";
}

TEST_F(ClientPlugins, WithoutTheFlagNoPlugInRuns)
{
    setFieldAt<DWORD>(cmd.object, kCmdFlags, 0);
    qantest::UiScript ui;
    ui.answer(kProfileFormTemplate, [](plat::DialogDriver& d) { d.press(kFormOk); });
    EXPECT_EQ(run(), S_OK);
    EXPECT_EQ(runs(), 0);
}

TEST_F(ClientPlugins, OnOkARefusalKeepsTheFormOpenWithTheFieldsReloaded)
{
    qantest::UiScript ui;
    ui.answer(13760, [](plat::DialogDriver& d) { d.press(13766); });
    int oks = 0;
    ui.answer(kProfileFormTemplate, [&](plat::DialogDriver& d) {
        {
            // The pre-form run answers nothing; the one on OK refuses.
            qantest::ScopedEnvironment status("QAN_TEST_PLUGIN_STATUS", "1");
            // These variables end with the inner block, so the second OK no longer finds a
            // refusal.
            qantest::ScopedEnvironment refresh("QAN_TEST_PLUGIN_REFRESH", "1");
            qantest::ScopedEnvironment focus("QAN_TEST_PLUGIN_FOCUS", "Title");
            d.type(12000, "Typed");
            d.press(kFormOk);
            ++oks;
            EXPECT_FALSE(d.as<ProfileForm>()->isEnded()) << "the form stays open";
            EXPECT_EQ(d.text(12000), "Typed") << "reloaded from the profile, which OK wrote";
            EXPECT_EQ(d.window().focus(), 12000) << "the named field has the focus";
        }
        d.press(kFormOk);   // now the plug-in answers 0
        ++oks;
    });
    EXPECT_EQ(run(), S_OK);
    EXPECT_EQ(oks, 2);
    // One run before the form plus two presses of OK make three.
    EXPECT_EQ(runs(), 3) << "before the form, and on each OK";
    EXPECT_EQ(profile.value("Title"), "Typed");
}

} // namespace
