// Mail sending: the registered mail programs, the options dialog and the
// options word, and the hand-over of the attachments to the mail program —
// here stand-in scripts that record the arguments they are given.

#include "client/commands/mailcmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/doclibrary.h"
#include "client/commands/tests/onscreen.h"

#include "core/util/filelist.h"
#include "platform/gui/qtview.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

namespace {

// A mail program stand-in: its arguments, each ended by a NUL, go to its
// record; it exits with the code in MAIL_STANDIN_EXIT (0 when unset). With
// MAIL_STANDIN_HOLD naming a file it holds the message, as a person writing
// it does, until that file is made (20 s at most, then it ends with 9), and
// then ends with 8 when an attachment it was given is no longer there.
struct MailProgram {
    fs::path script;
    fs::path record;
    explicit MailProgram(const std::string& name)
    {
        const fs::path folder = qantest::freshFolder("mail-" + name);
        script = folder / (name + ".sh");
        record = folder / "arguments";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                              << record.string()
                              << "'\n"
                                 "if [ -n \"$MAIL_STANDIN_HOLD\" ]; then\n"
                                 "  n=0\n"
                                 "  while [ ! -e \"$MAIL_STANDIN_HOLD\" ]; do\n"
                                 "    n=$((n + 1)); [ $n -gt 400 ] && exit 9; sleep 0.05\n"
                                 "  done\n"
                                 "  while [ $# -gt 1 ]; do\n"
                                 "    [ \"$1\" = --attach ] && { [ -e \"$2\" ] || exit 8; }; shift\n"
                                 "  done\n"
                                 "fi\n"
                                 "exit ${MAIL_STANDIN_EXIT:-0}\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    bool ran() const { return fs::exists(record); }
    std::vector<std::string> arguments() const
    {
        std::ifstream in(record, std::ios::binary);
        std::vector<std::string> out;
        std::string item;
        while (std::getline(in, item, '\0'))
            out.push_back(item);
        return out;
    }
    void forget() const { fs::remove(record); }
};

void registerClient(const std::string& name, const MailProgram* program, bool withOpenCommand)
{
    const std::string key = std::string(kMailClientsKey) + "\\" + name;
    if (program) {
        ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, key.c_str(), "DLLPath", program->script.string()), 0u);
    }
    if (withOpenCommand) {
        ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, (key + "\\shell\\open\\command").c_str(), "",
                                     "mailer -compose"),
                  0u);
    }
}

// The registered mail programs of these tests, set up once: the table of
// mail programs is looked up once per process.
struct MailPrograms {
    MailProgram recorder{"recorder"};
    MailProgram exchange{"exchange"};
    MailPrograms()
    {
        EXPECT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kMailClientsKey, "", "Recorder"), 0u);
        registerClient("Recorder", &recorder, true);
        registerClient("Exchange", &exchange, true);
        registerClient("Microsoft Outlook", &recorder, false);   // no open command: not usable
    }
};

MailPrograms& programs()
{
    static MailPrograms instance;
    return instance;
}

struct ExitCode {
    explicit ExitCode(const char* code) { setenv("MAIL_STANDIN_EXIT", code, 1); }
    ~ExitCode() { unsetenv("MAIL_STANDIN_EXIT"); }
};

// The mail program stand-ins hold their message until the file is made.
struct HeldMessage {
    explicit HeldMessage(const fs::path& released) { setenv("MAIL_STANDIN_HOLD", released.c_str(), 1); }
    ~HeldMessage() { unsetenv("MAIL_STANDIN_HOLD"); }
};

// A window of the desktop's thread whose timer makes the file once the mail
// program has started (its record is there) and two of its ticks have come
// since.
class ReleasingWindow : public plat::Window {
public:
    ReleasingWindow(fs::path started, fs::path released)
        : started_(std::move(started)), released_(std::move(released))
    {
        create();
        setTimer(1, 100);
    }
    int ticksWhileHeld = 0;

protected:
    void onTimer(UINT) override
    {
        if (fs::exists(started_) && ++ticksWhileHeld == 2)
            std::ofstream(released_) << "sent\n";
    }

private:
    fs::path started_;
    fs::path released_;
};

// A library of its own name, so that no other test's library configuration is found.
std::unique_ptr<ClientLib> mailLibrary()
{
    auto lib = libraryRecord(true);
    for (LibSession* s : {&lib->login, &lib->session})
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, "MailOnly");
    return lib;
}

} // namespace

TEST(MailClients, OnlyCompleteRegistrationsAreOffered)
{
    MailPrograms& p = programs();
    VyxMailClient entry{};
    ASSERT_EQ(vyxmacrocmd_mailClientLookup(&entry, 0), S_OK);
    EXPECT_TRUE(entry.found);
    EXPECT_STREQ(entry.displayName, "Default mail program (Recorder)");
    EXPECT_EQ(std::string(entry.programPath), p.recorder.script.string());
    ASSERT_EQ(vyxmacrocmd_mailClientLookup(&entry, 1), S_OK);
    EXPECT_STREQ(entry.displayName, "Exchange");
    EXPECT_NE(vyxmacrocmd_mailClientLookup(&entry, 2), S_OK) << "Outlook has no open command";
    EXPECT_FALSE(entry.found);
    EXPECT_NE(vyxmacrocmd_mailClientLookup(&entry, 4), S_OK);
    EXPECT_EQ(vyxmacrocmd_mailClientLookup(&entry, 5), E_FAIL);
    EXPECT_EQ(vyxmacrocmd_mailClientLookup(&entry, -1), E_FAIL);
}

TEST(MailSending, AttachmentsTravelAsArgumentsWhateverTheirNames)
{
    MailPrograms& p = programs();
    const fs::path folder = qantest::freshFolder("mail-attach");
    const std::vector<std::string> names = {"plan.dwg", "say \"hi\".txt", "two\nlines.txt",
                                            "http:__h_a?b=1&c=2#x.pdf", "--attach"};
    utlVyxList files{};
    for (const std::string& n : names) {
        std::ofstream(folder / n) << "x";
        vyxutil_fileFileNameListAddFile(&files, (folder / n).c_str());
    }
    vyxutil_fileFileNameListAddFile(&files, (folder / "missing.txt").c_str());

    p.recorder.forget();
    EXPECT_EQ(vyxmacrocmd_mapiSendMail(0, &files), S_OK);
    std::vector<std::string> expected;
    for (const std::string& n : names) {
        expected.push_back("--attach");
        expected.push_back((folder / n).string());
    }
    EXPECT_EQ(p.recorder.arguments(), expected) << "one argument per file; a missing file is left out";

    // The options word picks the mail program (bits 1-4).
    p.exchange.forget();
    EXPECT_EQ(vyxmacrocmd_mapiSendMail(1u << 1, &files), S_OK);
    EXPECT_TRUE(p.exchange.ran());
    EXPECT_NE(vyxmacrocmd_mapiSendMail(2u << 1, &files), S_OK) << "a program that is not registered whole";
    {
        ExitCode failing("4");
        EXPECT_EQ(vyxmacrocmd_mapiSendMail(0, &files), E_FAIL) << "the mail program refused";
    }
    vyxutil_fileFileNameListFree(&files);
}

TEST(MailSending, TheOptionsDecideWhatIsSent)
{
    MailPrograms& p = programs();
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = mailLibrary();
    DocList none;
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 25);

    // Without documents: the compose window opens without attachments.
    p.recorder.forget();
    EXPECT_EQ(vyxmacrocmd_cmdMail(&none.list, cmd.get(), {}, lib.get()), S_OK);
    EXPECT_TRUE(p.recorder.ran());
    EXPECT_TRUE(p.recorder.arguments().empty());

    // The options dialog: Exchange chosen, copies asked for; Cancel sends nothing.
    setWordAt(cmd.get(), kCmdData1, kMailShowOptions | (1u << 1));
    ui.answerOnce(kMailOptionsDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kMailClients),
                  (std::vector<std::string>{"Default mail program (Recorder)", "Exchange"}));
        EXPECT_EQ(d.selection(kMailClients), 1);
        EXPECT_EQ(d.checked(kMailPointerFile), 1);
        d.press(plat::IDCANCEL);
    });
    p.exchange.forget();
    EXPECT_EQ(vyxmacrocmd_cmdMail(&none.list, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_FALSE(p.exchange.ran());
    DWORD edited = kMailShowOptions | kMailCopiesUnchecked;
    {
        ui.answerOnce(kMailOptionsDialog, [](plat::DialogDriver& d) {
            EXPECT_EQ(d.checked(kMailPointerFile), 1) << "0x40 is not the checked copies";
            d.select(kMailClients, 1);
            d.press(kMailCopies);
            d.press(plat::IDOK);
        });
        MailOptionsDialog dialog(&edited);
        EXPECT_EQ(dialog.doModal(), plat::IDOK);
    }
    EXPECT_EQ(edited, kMailShowOptions | (1u << 1) | kMailCopiesChecked);

    // Copies with the records check: a library whose configuration cannot be
    // read fails the check, and nothing is sent; without the check it is.
    DocList docs({docId("M1")});
    setWordAt(cmd.get(), kCmdData1, kMailCopiesChecked);
    p.recorder.forget();
    EXPECT_EQ(vyxmacrocmd_cmdMail(&docs.list, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_FALSE(p.recorder.ran());
    setWordAt(cmd.get(), kCmdData1, kMailCopiesUnchecked);
    vyxmacrocmd_cmdMail(&docs.list, cmd.get(), {}, lib.get());
    EXPECT_TRUE(p.recorder.ran()) << "no records check for 0x40";
    ui.takeFailures();
}

TEST(MailSending, ADocumentOfALibraryOnDiskReachesTheMailProgramAsAPointerFile)
{
    MailPrograms& p = programs();
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("mail_library");
    const DocId gear = library.add("gear.dwg", "gear drawing");
    DocList one({gear});

    CommandRecord mail(vyxLibTypeHoldfastMgr, 25);
    p.recorder.forget();
    EXPECT_EQ(vyxmaincmd_cmdProcess(&one.list, mail.get(), nullptr, {}, library.lib.get()), S_OK);
    ASSERT_TRUE(p.recorder.ran());
    const std::vector<std::string> arguments = p.recorder.arguments();
    ASSERT_EQ(arguments.size(), 2u) << "one attachment";
    EXPECT_EQ(arguments[0], "--attach");
    const std::string attached = fs::path(arguments[1]).filename().string();
    EXPECT_NE(attached, "gear.dwg") << "a pointer file, not the content";
    EXPECT_FALSE(attached.empty());
    EXPECT_TRUE(ui.messageBoxes().empty());
}

// The mail program holds the message until the person has sent or closed
// it: meanwhile the desktop's thread goes on delivering its messages and
// timers (a desktop that only waited stood still, unpainted, for as long
// as the message was written), the attachments stay, and once the program
// is done their temporary folder goes.
TEST(MailSending, TheDesktopGoesOnWhileTheMailProgramHoldsTheMessage)
{
    MailPrograms& p = programs();
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("mail_held");
    DocList one({library.add("pump.txt", "pump memo")});
    const fs::path released = qantest::freshFolder("mail-held") / "sent";
    HeldMessage held(released);
    ReleasingWindow thread(p.recorder.record, released);

    CommandRecord mail(vyxLibTypeHoldfastMgr, 25);
    p.recorder.forget();
    EXPECT_EQ(vyxmaincmd_cmdProcess(&one.list, mail.get(), nullptr, {}, library.lib.get()), S_OK)
        << "the mail program ended with 9 (never released: the thread's timers did not come) or 8 (an "
           "attachment gone while it held the message)";
    EXPECT_GE(thread.ticksWhileHeld, 2);
    const std::vector<std::string> arguments = p.recorder.arguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_FALSE(fs::exists(fs::path(arguments[1]).parent_path())) << "the attachments' folder stays";
    EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST(MailSending, WithoutAMailProgramThePersonIsToldAndNothingIsPrepared)
{
    MailPrograms& p = programs();
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = mailLibrary();
    DocList docs({docId("M2")});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 25);
    // Outlook is registered without its open command: no program takes the message.
    setWordAt(cmd.get(), kCmdData1, kMailCopiesChecked | (2u << 1));
    setWordAt(cmd.get(), kCmdFlags, 0);
    p.recorder.forget();
    EXPECT_EQ(vyxmacrocmd_mailSend(&docs.list, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_FALSE(p.recorder.ran());
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the person is told why nothing opened";
    EXPECT_EQ(ui.messageBoxes()[0].caption, "Send by mail");
    EXPECT_NE(ui.messageBoxes()[0].text.find("No mail program"), std::string::npos) << ui.messageBoxes()[0].text;

    // A silent command shows nothing.
    setWordAt(cmd.get(), kCmdFlags, flag::kSilent);
    EXPECT_EQ(vyxmacrocmd_mailSend(&docs.list, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
}

TEST(MailDialogOnScreen, TheOptionsDialogLaysOutItsControls)
{
    programs();
    DWORD options = 0;
    MailOptionsDialog dialog(&options);
    renderAndCheck(dialog, "mail-options.png");
}
