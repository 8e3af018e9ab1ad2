// Launching: the program and arguments chosen from the application table,
// and what a started program receives: one argument per word of the table's
// argument text, whatever the file's name holds.

#include "client/commands/tests/clcmdtest.h"

#include "core/objects/session/docprofile.h"
#include "tests/support/hostdesktop.h"
#include "tests/support/ui_script.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace clcmd {
// The declaration is repeated by hand, and C++ links by parameter types: if the definition's
// parameters change and these do not, the test fails at link time with an unresolved symbol.
std::vector<std::string> launchArguments(const std::string& program, const std::string& argumentText,
                                         const std::string& path, const DmObj* profile);
}

using namespace clcmdtest;
namespace fs = std::filesystem;

namespace {

// The braces zero all 25 entries, so a slot no test fills has an empty name, empty texts and flags
// 0. The tests pass the bare array on without a count.
struct Table {
    ClientToolEntry entries[25]{};
    // Each copy is bounded by the size of its own field. The index is not checked, so i must stay
    // within 0 to 24.
    void set(int i, const char* ext, const std::string& program, const char* args, DWORD flags)
    {
        vyxutil_utlSafeStrcpy(entries[i].achName, sizeof entries[i].achName, ext);
        vyxutil_utlSafeStrcpy(entries[i].achText1, sizeof entries[i].achText1, program.c_str());
        vyxutil_utlSafeStrcpy(entries[i].achText2, sizeof entries[i].achText2, args);
        entries[i].dwFlags = flags;
    }
};

// Value 2. An entry with this bit is the one expected for mode 1 in the cases below, and an entry
// without it for mode 0.
constexpr DWORD kEdit = 1u << 1;

// Creates the file or empties an existing one. The one-byte default keeps it from being an empty
// file.
fs::path touch(const fs::path& path, const std::string& content = "x")
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A program that writes each argument it gets on a line of its own.
fs::path argumentRecorder(const fs::path& folder, const fs::path& out)
{
    const fs::path program = folder / "recorder";
    // The loop runs over "$@" in quotes, so an argument with blanks stays one line and the line
    // count equals the argument count. The lines go to a .tmp file that is then renamed: a test
    // waiting for the file to exist never reads half of it. The path of out stands in single
    // quotes and so must hold none itself.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
                           << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    // A file written by a stream has no execute permission. The stream above has already closed,
    // which matters too, since Linux refuses to run a file that is still open for writing.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Existence of the file is the only signal waited for, so the writer has to put it in place
// complete.
std::vector<std::string> waitForLines(const fs::path& out)
{
    // At most 200 rounds of 25 ms, 5 seconds in all. If the file never comes, the stream below
    // fails to open and the result is empty, so the caller's comparison fails instead of the test
    // hanging.
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(LaunchTable, ProgramAndArgumentsByFileAndMode)
{
    qantest::HostDesktop host;
    const fs::path folder = qantest::freshFolder("launch");
    const fs::path viewer = touch(folder / "viewer");
    const fs::path editor = touch(folder / "editor");
    const fs::path cad = touch(folder / "cadprog");
    Table t;
    // Slots 0 and 1 carry the same extension in different case and differ in the edit bit, so the
    // mode alone decides between them for notes.txt: mode 1 takes the editor, mode 0 the viewer.
    t.set(0, "TXT", editor.string(), "%filename% -w", kEdit);
    t.set(1, "txt", viewer.string(), "", 0);
    // The entry with the empty extension is the fallback. photo.png matches no slot, and in mode 0
    // it ends here with "--default".
    t.set(20, "", viewer.string(), "--default", 0);
    t.set(21, "cad", cad.string(), "-open", kEdit | (3u << 4));
    // No file is ever created at this path, yet the case for README expects it back with S_OK: the
    // lookup reports a program without testing that it is there.
    qantest::ScopedEnvironment viewerVariable("VUZOZARO", (folder / "vuzozaro").string());

    const fs::path text = touch(folder / "notes.txt");
    const fs::path bare = touch(folder / "README");
    const fs::path drawing = folder / "plan.dwg";
    {
        std::ofstream out(drawing, std::ios::binary);
        // The drawing is 206 bytes, the six-character version mark of a DWG file and 200 zeros. No
        // slot is named "dwg", so this case can succeed only through the "cad" entry in slot 21.
        const char header[] = "AC1015";
        out.write(header, 6);
        out << std::string(200, '\0');
    }
    // The expected arguments are the table's raw text: the lookup returns "%filename% -w" with the
    // field still in it, and filling it in is left to launchArguments. Only the viewer from the
    // environment variable gets the path itself as its argument text.
    struct Case {
        const char* what;
        fs::path file;
        LONG mode;
        HRESULT result;
        std::string program;
        std::string arguments;
    } cases[] = {
        {"edit entry (extension in any case)", text, 1, S_OK, editor.string(), "%filename% -w"},
        {"view entry", text, 0, S_OK, viewer.string(), ""},
        {"no extension, view: the VUZOZARO viewer", bare, 0, S_OK, (folder / "vuzozaro").string(), bare.string()},
        {"no extension, edit: nothing", bare, 1, E_FAIL, "", ""},
        {"an AutoCAD drawing through the CAD entry", drawing, 1, S_OK, cad.string(), "-open"},
        {"no entry, view: the default entry", folder / "photo.png", 0, S_OK, viewer.string(), "--default"},
    };
    for (const Case& c : cases) {
        // The buffers are cleared for every case, so nothing from an earlier case can satisfy a
        // later comparison.
        char program[261] = {}, arguments[262] = {};
        EXPECT_EQ(vyxlaunchcmd_getApplication(program, arguments, c.file.c_str(), c.mode, t.entries), c.result)
            << c.what;
        // After a failure the contents of the two buffers are not part of what is checked.
        if (c.result == S_OK) {
            EXPECT_EQ(std::string(program), c.program) << c.what;
            EXPECT_EQ(std::string(arguments), c.arguments) << c.what;
        }
    }
    // Starts at 1 so that the expected 0 can only come from the call having written it.
    LONG integrated = 1;
    EXPECT_EQ(vyxlaunchcmd_isIntegratedApplication(&integrated, text.c_str(), 1, t.entries), S_OK);
    EXPECT_EQ(integrated, 0);
}

TEST(LaunchTable, FieldsOfTheArgumentTextStayOneArgumentEach)
{
    // Blanks, quotes, a semicolon and two forms of command substitution: each would change the
    // argument list if the name were split into words or passed through a shell.
    const std::string hostile = "/tmp/a b \"c\"; $(touch x) `id` -rf.txt";
    // The argument text is cut into words first and the field filled in afterwards. "%filename%
    // -w" is two words, so the result is the program and two arguments, however many blanks the
    // name holds.
    EXPECT_EQ(clcmd::launchArguments("prog", "%filename% -w", hostile, nullptr),
              (std::vector<std::string>{"prog", hostile, "-w"}));
    // Four rules in one text: quotes group "a b" and are dropped, a field name matches in any
    // case, text touching a field (the x) stays in the same argument, and an unknown field or a
    // lone percent sign is kept as written.
    EXPECT_EQ(clcmd::launchArguments("prog", "\"a b\" %FileName%x %Missing% 100%", hostile, nullptr),
              (std::vector<std::string>{"prog", "a b", hostile + "x", "%Missing%", "100%"}));
    // With no argument text the path becomes the last argument. A relative one is made absolute
    // first, so "-rf" arrives as the current folder followed by "/-rf" and no longer begins with a
    // dash.
    EXPECT_EQ(clcmd::launchArguments("prog", "", "-rf", nullptr).back(), (fs::current_path() / "-rf").string())
        << "a file name never passes for an option";
}

// Whoever may edit a document's properties chooses what its fields fill in:
// a value never begins an argument as an option of the program, which only
// the table's own words may; such a launch starts nothing.
TEST(Launching, ADocumentsValueNeverPassesForAnOption)
{
    // A document profile with the single attribute DcTitle. It owns the object from construction
    // to destruction, so the pointer handed to a launch must not be used after the Profile is
    // gone.
    struct Profile {
        DmObj* object = nullptr;
        explicit Profile(const char* title)
        {
            vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
            ProfileAttr attr{};
            vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, "DcTitle");
            // The declared size equals the 64 bytes allocated for the value on the next line; the
            // two have to change together.
            attr.lValueSize = 64;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, title);
            vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileHoldfast*>(object)->attributes, &attr);
        }
        ~Profile() { vyxdmobj_ObjectAllocFree(&object); }
    };
    // What counts is how the finished argument begins. "-t %DcTitle%" with "--output=/etc/passwd"
    // gives a second argument that starts with the value's own dash, so the whole launch is
    // refused. "--title=%DcTitle%" with "-x" starts with the table's text and passes as
    // "--title=-x".
    const struct Case {
        const char* what;
        const char* arguments;
        const char* title;
        std::vector<std::string> received;   // empty: refused
    } cases[] = {
        {"a plain title", "-t %DcTitle%", "Plan", {"prog", "-t", "Plan"}},
        {"a title that is an option", "-t %DcTitle%", "--output=/etc/passwd", {}},
        {"a quoted field", "\"%DcTitle%\"", "-rf", {}},
        {"an option of the table's own", "--title=%DcTitle%", "-x", {"prog", "--title=-x"}},
        {"inside a word", "x%DcTitle%", "-y", {"prog", "x-y"}},
    };
    for (const Case& c : cases) {
        const Profile profile(c.title);
        EXPECT_EQ(clcmd::launchArguments("prog", c.arguments, "/in/plan.txt", profile.object), c.received) << c.what;
    }

    qantest::UiScript ui;
    answerErrors(ui);
    const fs::path folder = qantest::freshFolder("option");
    const fs::path out = folder / "argv.txt";
    const fs::path file = touch(folder / "plan.txt");
    Table t;
    // The title is the first word of the argument text, so its value would open the first
    // argument. The recorder would leave argv.txt behind if it were started.
    t.set(0, "txt", argumentRecorder(folder, out).string(), "%DcTitle% %filename%", 0);
    const Profile hostile("--output=/etc/passwd");
    EXPECT_EQ(vyxlaunchcmd_launchFile(file.c_str(), nullptr, hostile.object, nullptr, 0, t.entries, nullptr, 0, {}),
              E_FAIL);
    // That something does not happen cannot be waited for, so a wrongly started recorder gets a
    // fixed 200 ms to write its file before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(out)) << "nothing was started";
}

TEST(Launching, AHostileFileNameReachesTheProgramAsOneArgument)
{
    qantest::UiScript ui;
    const fs::path folder = qantest::freshFolder("hostile");
    const fs::path out = folder / "argv.txt";
    const fs::path recorder = argumentRecorder(folder, out);
    // The first name is full of shell syntax. The second looks like an option, but arrives as a
    // full path and so begins with a slash.
    for (const std::string name : {"my plan; $(touch pwned) `id` 'q' \"d\".txt", "-rf.txt"}) {
        // Without this the second round would find the first round's file at once and compare the
        // wrong argument.
        fs::remove(out);
        const fs::path file = touch(folder / name);
        Table t;
        t.set(0, "txt", recorder.string(), "%filename%", 0);
        EXPECT_EQ(vyxlaunchcmd_launchFile(file.c_str(), nullptr, nullptr, nullptr, 0, t.entries, nullptr, 0, {}),
                  S_OK)
            << name;
        EXPECT_EQ(waitForLines(out), (std::vector<std::string>{file.string()})) << name;
        // A shell that evaluated the name would run the touch in its own working folder, so both
        // the file's folder and the test's are looked at.
        EXPECT_FALSE(fs::exists(folder / "pwned"));
        EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    }
    answerErrors(ui);
    Table none;
    EXPECT_EQ(vyxlaunchcmd_launchFile((folder / "missing.txt").c_str(), nullptr, nullptr, nullptr, 0, none.entries,
                                      nullptr, 1, {}),
              E_FAIL);
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "message 10100";
}

TEST(Launching, OnlyDownloadedChildrenOfTheDocumentOpenDepthFirst)
{
    qantest::UiScript ui;
    const fs::path folder = qantest::freshFolder("children");
    const fs::path out = folder / "launched.txt";
    const fs::path program = folder / "appender";
    // This program appends instead of renaming, because several starts share one output file and
    // the order of the lines is the order in which the files were opened.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << out.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    Table t;
    t.set(0, "txt", program.string(), "%filename%", 0);

    // The node's relation type, its operation and whether its file is there.
    std::vector<std::unique_ptr<CpDoc>> nodes;
    // Builds one node and keeps it in nodes. The raw pointer returned stays valid while the vector
    // grows, since only the unique_ptr moves, not the node.
    const auto node = [&](const char* name, LONG relation, LONG operation, bool present) {
        auto n = std::make_unique<CpDoc>();
        n->hdr.objType = vyxDmObjTypeCpDocLink;
        n->hdr.libType = vyxLibTypeHoldfastMgr;
        n->lCommandId = relation;
        n->lOperation = operation;
        const fs::path file = folder / name;
        if (present)
            touch(file);
        // The node's path lies in a field that is not declared as text, hence the cast; the copy
        // is bounded by kPathSize.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(n->processText), clcmd::kPathSize, file.c_str());
        nodes.push_back(std::move(n));
        return nodes.back().get();
    };
    const auto add = [](CpDoc* parent, const CpDoc* child) {
        // A failed ASSERT returns from the enclosing function without a value, which works here
        // because the lambda returns nothing.
        ASSERT_EQ(vyxdmobj_CpDocListAddObject(&parent->children, reinterpret_cast<const DmObj*>(child)), S_OK);
    };
    CpDoc* root = node("root.txt", 1, 2, true);
    // The list takes a copy of a node, so first must have its own children before it is added to
    // the root. Children added afterwards would be missing from the root's copy.
    CpDoc* first = node("first.txt", 1, 2, true);
    add(first, node("grandchild.txt", 1, 1, true));
    add(first, node("reference.txt", 2, 2, true));   // not part of the document
    add(root, first);
    add(root, node("untouched.txt", 1, 0, true));    // not downloaded
    add(root, node("gone.txt", 1, 2, false));        // no file: nothing to open, nothing said
    add(root, node("last.txt", 1, 1, true));

    // Of the seven nodes four open: relation 1 with operation 1 or 2 and a file on disk. A parent
    // comes before its children and a child's subtree before its next sibling, so grandchild.txt
    // precedes last.txt.
    EXPECT_EQ(vyxlaunchcmd_launchChildren(reinterpret_cast<const DmObj*>(root), 0, 1, t.entries, nullptr, {}), S_OK);
    EXPECT_EQ(waitForLines(out), (std::vector<std::string>{(folder / "root.txt").string(),
                                                           (folder / "first.txt").string(),
                                                           (folder / "grandchild.txt").string(),
                                                           (folder / "last.txt").string()}));
    EXPECT_TRUE(ui.messageBoxes().empty());
    vyxdmobj_CpDocListFree(&root->children);   // the copy of the first child holds its children
}

namespace {

// The outside viewer's integration window: busy for the first files it is
// sent, then it takes them.
class ViewerIntegration : public plat::Window {
public:
    // The number of messages still to be refused; each refusal counts it down, so a test sets it
    // before sending.
    int busyAnswers = 0;
    // Filled together with blockSizes, and only for messages that were accepted: a refused one
    // leaves no trace but the lower busyAnswers.
    std::vector<std::string> paths;
    std::vector<DWORD> blockSizes;

protected:
    plat::LRESULT onMessage(UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message != plat::WM_COPYDATA)
            return Window::onMessage(message, wParam, lParam);
        const auto* data = reinterpret_cast<const plat::COPYDATASTRUCT*>(lParam);
        // A data block with another tag is answered 0 and not recorded, so it would not show up in
        // paths.
        if (data->dwData != 5500)
            return 0;
        if (busyAnswers > 0) {
            --busyAnswers;
            return E_FAIL;
        }
        blockSizes.push_back(data->cbData);
        // The text is searched for its end only within cbData bytes, as a block need not be
        // terminated. It is copied because the sender's data may be used only while the message is
        // handled.
        paths.emplace_back(static_cast<const char*>(data->lpData), strnlen(static_cast<const char*>(data->lpData), data->cbData));
        return 0;
    }
};

} // namespace

TEST(Launching, DrawingsGoToTheViewersIntegrationWindowUntilItIsNotBusy)
{
    qantest::UiScript ui;
    const fs::path folder = qantest::freshFolder("viewer");
    const fs::path drawing = touch(folder / "plan 1.dwg");
    ViewerIntegration integration;
    integration.setClassName("VYXAutoVueWindow");
    integration.setTitle("VYXAutoVueWindow");
    ASSERT_TRUE(integration.create());   // hidden, as the integration keeps it
    // The sender has to try three times: the count goes 2, 1, 0 on two refusals, and the third
    // message is taken and recorded.
    integration.busyAnswers = 2;
    Table t;
    t.set(0, "dwg", "/opt/viewer/avwin.exe", "", 0);
    EXPECT_EQ(vyxlaunchcmd_launchFile(drawing.c_str(), nullptr, nullptr, nullptr, 0, t.entries, nullptr, 0, {}),
              S_OK);
    EXPECT_EQ(integration.paths, (std::vector<std::string>{drawing.string()}));
    // The block is 528 bytes whatever the length of the path, which sets the limit the next check
    // goes over.
    EXPECT_EQ(integration.blockSizes, (std::vector<DWORD>{528}));
    EXPECT_EQ(integration.busyAnswers, 0) << "sent again while the integration was busy";

    // With 600 letters the name alone is longer than the 528-byte block. The call has to fail
    // before sending, which the unchanged count of one path confirms.
    const std::string tooLong = folder.string() + "/" + std::string(600, 'a') + ".dwg";
    EXPECT_EQ(vyxlaunchcmd_openInViewer(tooLong.c_str(), "/opt/viewer/avwin.exe", "", 0, t.entries, nullptr, {}),
              E_FAIL)
        << "a path cut to the block would name another file";
    EXPECT_EQ(integration.paths.size(), 1u);
    // The window must be gone before the next call, which would otherwise hand the drawing to it
    // and never try the program.
    integration.destroy();

    // Without the viewer and its integration the viewer program is started;
    // one that cannot start says so (message 10103).
    answerErrors(ui);
    // The folder no-viewer is never created, so the start is bound to fail and exactly one message
    // box is expected.
    EXPECT_EQ(vyxlaunchcmd_openInViewer(drawing.c_str(), (folder / "no-viewer" / "avwin.exe").c_str(), "", 1,
                                        t.entries, nullptr, {}),
              E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
}

namespace {

// A shell script of the host desktop's programs folder (which is all PATH
// holds there, so it names every other program by its path).
fs::path script(const fs::path& folder, const std::string& name, const std::string& body)
{
    const fs::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\n" << body;
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Writes each argument on a line of out, the file made in one step.
std::string recordArguments(const fs::path& out)
{
    // Only the body of a script, to be passed to script(), which adds the interpreter line. An
    // argument containing a line break would read back as two.
    return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + ".tmp'\n/bin/mv '" +
           out.string() + ".tmp' '" + out.string() + "'\n";
}

// This process's standard output and error written to a file for the life
// of the object.
class CapturedOutput {
public:
    // Works on descriptors 1 and 2 and not on the C++ streams, because started programs inherit
    // the descriptors. Anything such a program writes to an inherited output therefore lands in
    // the file.
    explicit CapturedOutput(const fs::path& file) : file_(file)
    {
        // Text still buffered belongs to the old output and must leave before the descriptors
        // change, or it would turn up in the captured file.
        std::fflush(stdout);
        std::fflush(stderr);
        // Duplicates keep the original outputs open, so the destructor can put them back after
        // descriptors 1 and 2 have been replaced.
        out_ = ::dup(1);
        err_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedOutput()
    {
        // The reverse order of the constructor: buffered text goes to the file while 1 and 2 still
        // point there, then the originals return and the duplicates are closed.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out_, 1);
        ::dup2(err_, 2);
        ::close(out_);
        ::close(err_);
    }
    // A copy would restore and close the same saved descriptors a second time.
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

private:
    fs::path file_;
    int out_ = -1;
    int err_ = -1;
};

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The host's application for a file type may be a program that needs a
// terminal: it runs in the user's terminal emulator, or, without one, the
// type's next application opens the file. What a started program writes
// never reaches the desktop's own output.
TEST(Launching, ATerminalProgramRunsInTheTerminalEmulatorOrAnotherApplicationOpens)
{
    qantest::UiScript ui;
    qantest::HostDesktop host;
    const fs::path folder = qantest::freshFolder("terminal");
    const fs::path file = touch(folder / "notes.txt");
    host.addGlob(50, "text/plain", "*.txt");
    host.addApplication("term-editor.desktop", "term-editor %F", "Terminal=true\n");
    host.addApplication("pad.desktop", "pad %f");
    // The terminal program is listed first and the plain one second, so pad can be reached only
    // when term-editor is passed over.
    host.setDefault("text/plain", "term-editor.desktop;pad.desktop;");
    script(host.bin(), "term-editor", recordArguments(folder / "editor.txt"));
    script(host.bin(), "pad", recordArguments(folder / "pad.txt"));
    Table table;   // no entry: the program registered for the type

    EXPECT_EQ(vyxlaunchcmd_launchFile(file.c_str(), nullptr, nullptr, nullptr, 0, table.entries, nullptr, 0, {}),
              S_OK);
    EXPECT_EQ(waitForLines(folder / "pad.txt"), (std::vector<std::string>{file.string()})) << "no terminal here";
    EXPECT_FALSE(fs::exists(folder / "editor.txt"));

    // Made only after the first launch, which needed a host without a terminal emulator. From here
    // on the same table and file lead to the terminal, which receives "-e", the editor's full path
    // and the file.
    script(host.bin(), "x-terminal-emulator", recordArguments(folder / "terminal.txt"));
    EXPECT_EQ(vyxlaunchcmd_launchFile(file.c_str(), nullptr, nullptr, nullptr, 0, table.entries, nullptr, 0, {}),
              S_OK);
    EXPECT_EQ(waitForLines(folder / "terminal.txt"),
              (std::vector<std::string>{"-e", (host.bin() / "term-editor").string(), file.string()}));

    // A program that writes to its output and its error.
    const fs::path done = folder / "done";
    // The file done is made after both echoes, so once it exists the program has written all it
    // will write.
    script(host.bin(), "noisy", "echo noisy-output\necho noisy-error >&2\n: > '" + done.string() + "'\n");
    // A table entry for the extension now takes the place of the host's registered applications
    // used above.
    table.set(0, "txt", (host.bin() / "noisy").string(), "", 0);
    const fs::path captured = folder / "captured.txt";
    {
        // The capture spans the wait as well as the launch, so output that arrives late would
        // still fall into the file.
        CapturedOutput capture(captured);
        EXPECT_EQ(vyxlaunchcmd_launchFile(file.c_str(), nullptr, nullptr, nullptr, 0, table.entries, nullptr, 0, {}),
                  S_OK);
        for (int i = 0; i < 200 && !fs::exists(done); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Without proof that the program ran, the absence of its text in the next check would mean
    // nothing.
    EXPECT_TRUE(fs::exists(done));
    EXPECT_EQ(contentOf(captured).find("noisy"), std::string::npos) << contentOf(captured);
}
