// services/plugins/acx/tests/acx_test.cpp — the customer action plug-in
// against a Holdfast library on disk: its control file beside a copy of the
// module, request INIs as the service plug-in runner leaves them, and
// acx_answer as the customer's program. Action files and CSV files are also
// read back with Python's configparser and csv.

#include "services/plugins/tests/xmllibrary.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xmltest::readAll;
using xmltest::writeText;

using Entry = LONG (*)(const char*);

// AcxLibrary registers this property as the one holding an item's state, so a Code of Released is
// what the action file shows as ItemState and what the State_<n> settings are compared with.
constexpr const char* kStateProperty = "Code";

// Splits at line feeds only. A final line feed adds no empty line, empty lines in the middle are
// kept, and a carriage return stays at the end of its line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What Python's reader makes of a file: the program's output, or "<failed>".
std::string python(const std::string& script, const fs::path& file)
{
    // Script and output get a fresh folder, so no output of an earlier call can be read by
    // mistake.
    const fs::path out = qantest::freshFolder("acx-python") / "out.txt";
    const fs::path code = out.parent_path() / "read.py";
    writeText(code, script);
    // The command goes through the shell. The single quotes let paths hold spaces, as the import
    // test's folder does, but a path with a single quote in it would break the command.
    const std::string command = "python3 '" + code.string() + "' '" + file.string() + "' > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return "<failed>";
    return readAll(out);
}

// Every key of an INI file as Python's configparser reads it, "section|key=value" a line.
std::string configparser(const fs::path& file)
{
    // Interpolation is off so that a percent sign in a value is read as it stands. Replacing
    // optionxform keeps the case of the keys; by default configparser lowers it, and a lookup of
    // ItemData_1_Id would find nothing.
    return python("import configparser, sys\n"
                  "p = configparser.ConfigParser(interpolation=None)\n"
                  "p.optionxform = str\n"
                  "p.read(sys.argv[1], encoding='utf-8')\n"
                  "for s in p.sections():\n"
                  "    for k, v in p.items(s):\n"
                  "        print(s + '|' + k + '=' + v)\n",
                  file);
}

// The section is dropped from each line, so "S|ItemData_1_Id=X" gives ItemData_1_Id with the value
// X. Equal keys in two sections would overwrite each other; the action file's keys avoid that by
// carrying their own prefix. When Python fails, the text "<failed>" has no separators and the map
// is empty.
std::map<std::string, std::string> iniKeys(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    for (const std::string& line : linesOf(configparser(file))) {
        const auto bar = line.find('|'), equals = line.find('=');
        if (bar != std::string::npos && equals != std::string::npos)
            keys[line.substr(bar + 1, equals - bar - 1)] = line.substr(equals + 1);
    }
    return keys;
}

// A status window whose texts are gathered as they come.
class StatusTexts {
public:
    // seen is called with each text while its sender waits.
    explicit StatusTexts(std::function<void(const std::string&)> seen = {}) : seen_(std::move(seen))
    {
        EXPECT_EQ(window_.create("acx", 520), 0u);
        // The thread starts in the constructor's body, when all members are initialized; it uses
        // window_, seen_, done_, mutex_ and texts_ through this.
        reader_ = std::thread([this] {
            while (!done_)
                if (window_.dispatch([this](const void* r, std::size_t) {
                        const std::string text = static_cast<const char*>(r);
                        // The callback runs on the reader thread, before the text is stored and
                        // without the lock. It may therefore call texts(), but will not yet find
                        // the text it was called with.
                        if (seen_)
                            seen_(text);
                        std::lock_guard lock(mutex_);
                        texts_.push_back(text);
                    }) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    ~StatusTexts()
    {
        // The flag ends the loop and the join waits for a callback still running, so the members
        // outlive the thread. A std::thread destroyed without a join would end the process.
        // Whatever the callback refers to must also live until here.
        done_ = true;
        reader_.join();
    }
    // The running thread holds this, so the object must stay where it was built.
    StatusTexts(const StatusTexts&) = delete;
    StatusTexts& operator=(const StatusTexts&) = delete;
    const std::string& handle() const { return window_.handleText(); }
    // Hands out a copy made under the lock, which lets has() and all() walk the texts while the
    // reader thread goes on adding new ones.
    std::vector<std::string> texts()
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    bool has(const std::string& text)
    {
        for (const std::string& t : texts())
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string all()
    {
        std::string out;
        for (const std::string& t : texts())
            out += t + "\n";
        return out;
    }

private:
    plat::StatusWindowEndpoint window_;
    std::function<void(const std::string&)> seen_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::thread reader_;
};

// A library with the item classes the tests use and a library configuration that names the class
// and state properties.
class AcxLibrary : public xmltest::XmlLibrary {
public:
    explicit AcxLibrary(const std::string& name) : XmlLibrary(name)
    {
        for (const char* cls : {"Drawing", "Sheet", "Note", "Detail", "Spare", "Report"})
            addClass(cls);
        xmltest::Cfg library(vyxDmObjTypeLibCfg, xmlplg::kLibraryCfgName);
        // The commands learn from these two fields which properties hold class and state. The
        // report command, for one, stops with an error when achClass is empty.
        xmltest::put(library.as<LibCfg>().properties.achClass, xmltest::kClassProperty);
        xmltest::put(library.as<LibCfg>().properties.achState, kStateProperty);
        store(library);
    }
};

// The fixture loads the plug-in as a module and calls its exported entry points by name, as a host
// would. Each test gets a library, a work folder, a log and a program record of its own, while the
// loaded module is shared by the suite.
class AcxPlugin : public ::testing::Test {
protected:
    // The module is copied because the control file is written beside it, and the tests rewrite
    // that file all the time. GoogleTest runs this once for AcxPlugin and again for AcxReport,
    // which inherits it and is a suite of its own.
    static void SetUpTestSuite()
    {
        modules() = qantest::freshFolder("acx-modules");
        fs::copy_file(plat::moduleFolder() + "/libAcxPlugin.so", modules() / "libAcxPlugin.so");
        handle() = plat::loadModule((modules() / "libAcxPlugin.so").c_str());
        ASSERT_TRUE(handle()) << plat::moduleErrorText();
    }
    // Held in a function so that the folder, like the handle below, is created on first use and
    // shared by the static setup and the tests.
    static fs::path& modules()
    {
        static fs::path folder;
        return folder;
    }
    static plat::ModuleHandle& handle()
    {
        static plat::ModuleHandle h;
        return h;
    }
    static Entry entry(const char* name)
    {
        const Entry e = plat::moduleFunction<Entry>(handle(), name);
        EXPECT_NE(e, nullptr) << name;
        return e;
    }

    void SetUp() override
    {
        // The counter gives each test a library name not used before in this process.
        library_ = std::make_unique<AcxLibrary>("acx" + std::to_string(++count_));
        work_ = qantest::freshFolder("acx-work");
        log_ = work_ / "acx.log";
        record_ = work_ / "answer";
        // The variable tells acx_answer where to leave its records. The helpers below read its
        // arguments from this path with .args added and its copy of the action file from the path
        // with .copy added.
        setenv("ACX_ANSWER_RECORD", record_.c_str(), 1);
        // A control file left by an earlier test would still be beside the shared module, so each
        // test starts without one.
        fs::remove(modules() / "AcxPlugin.ini");
    }
    void TearDown() override { unsetenv("ACX_ANSWER_RECORD"); }

    // The control file: sections of key=value lines, every command logging
    // all its texts to log_.
    void controlFile(const std::map<std::string, std::map<std::string, std::string>>& sections)
    {
        // Every call replaces the whole control file, so settings from an earlier call do not
        // carry over. The maps put sections and keys in sorted order, whatever order the test
        // lists them in.
        std::string text;
        for (const auto& [section, keys] : sections) {
            text += "[" + section + "]\r\n";
            // The log keys go only into sections ending in _Controls, and only when the test sets
            // no LogFile itself; the log limit test relies on that to supply its own three
            // settings.
            if (section.ends_with("_Controls") && !keys.count("LogFile"))
                text += "LogFile=" + log_.string() + "\r\nLogErrors=Yes\r\nLogVerbose=true\r\n";
            for (const auto& [k, v] : keys)
                text += k + "=" + v + "\r\n";
        }
        writeText(modules() / "AcxPlugin.ini", text);
    }

    // A request INI as the runner writes it, in a folder of its own.
    fs::path request(const std::string& section, const std::vector<DocId>& ids, LONG action = 0,
                     const std::string& window = {}, const std::string& folderName = "request")
    {
        const fs::path folder = work_ / folderName;
        fs::create_directories(folder);
        const fs::path file = folder / "request.ini";
        // The keys below are written one by one into the file, so an old file would keep documents
        // or an action number from an earlier request.
        fs::remove(file);
        EXPECT_EQ(vyxlibmg_librarySessionWriteToIni(file.c_str(), library_->lib()), S_OK);
        const auto put = [&](const char* s, const char* k, const std::string& v) {
            plat::profileWriteString(s, k, v.c_str(), file.c_str());
        };
        put("Service", "WorkingDir", (work_ / "working").string());
        fs::create_directories(work_ / "working");
        // An empty window text means the request names no status window.
        put("Service", "ExternalMsgs", window);
        put(section.c_str(), "RequestType", "1");
        // An action of 0 leaves the key out altogether, for commands that do not depend on an
        // action.
        if (action)
            put(section.c_str(), "ActionCmdId", std::to_string(action));
        // Documents are numbered from 1 in the request, hence the added one.
        for (std::size_t i = 0; i < ids.size(); ++i)
            vyxdmplg_servicePluginWriteDocIdToIniFile(file.c_str(), &ids[i], static_cast<LONG>(i + 1));
        return file;
    }

    std::string log() const { return readAll(log_); }
    // The action file the command made last, as its log names it: known
    // also when the program was ended before it could record anything.
    fs::path loggedActionFile() const
    {
        const std::string text = log(), opening = "Generating action file [";
        // The search runs from the end because a log can hold several runs, or several names tried
        // in one run. From "Generating action file [/w/5.txt]..." the result is /w/5.txt; without
        // such a text the path is empty.
        const auto at = text.rfind(opening);
        if (at == std::string::npos)
            return {};
        const auto start = at + opening.size();
        return text.substr(start, text.find("]...", start) - start);
    }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    // One argument to a line. The action file is the last of them, after those from OutputCmdArgs.
    std::vector<std::string> answerArgs() const { return linesOf(readAll(record_.string() + ".args")); }
    fs::path answerCopy() const { return record_.string() + ".copy"; }

    // Number is derived from the title, so that a copied item can be recognized by it: "Bolt" gets
    // N-Bolt. An item has file content only when a file name is given, and that content also names
    // the title.
    DocId drawing(const std::string& title, const std::string& cls = "Drawing", const std::string& state = "Released",
                  const std::string& fileName = {})
    {
        return library_->add(cls, {{"DcTitle", title}, {kStateProperty, state}, {"Number", "N-" + title}}, fileName,
                             fileName.empty() ? std::string() : "content of " + title);
    }

    static std::string itemId(const DocId& id) { return xmlplg::fieldText(id.id.holdfast.achItemId); }

    // Static because GoogleTest builds a new fixture object for every test; a plain member would
    // start over at 0 each time.
    static inline int count_ = 0;
    std::unique_ptr<AcxLibrary> library_;
    fs::path work_, log_, record_;
};

// ---- Entry steps ---------------------------------------------------------------------------

TEST_F(AcxPlugin, AnEmptyDocumentListOrAMissingControlFileStopsEveryCommand)
{
    // With an empty document list three commands report failure, while the report command returns
    // 0. The table fixes this difference, since the caller sees only the return value.
    struct Case {
        const char* entry;
        const char* section;
        LONG expected;
    } cases[] = {
        {"acxExportActionPluginCmd", "WipRequest", -1},
        {"acxRegenerateActionPluginCmd", "WipRequest", -1},
        {"acxPublishActionPluginCmd", "WipRequest", -1},
        {"acxReportFromTemplateActionPluginCmd", "ProcessRequest", 0},
    };
    controlFile({{"AcxExportActionCmd_Controls", {}},
                 {"AcxRegenerateActionCmd_Controls", {}},
                 {"AcxPublishActionCmd_Controls", {}},
                 {"AcxReportFromTemplateActionCmd_Controls", {}}});
    for (const Case& c : cases) {
        // Texts before the control file is read reach no log: the window
        // is the one that sees them.
        StatusTexts window;
        const fs::path ini = request(c.section, {}, 4, window.handle());
        EXPECT_EQ(entry(c.entry)(ini.c_str()), c.expected) << c.entry;
        const std::vector<std::string> texts = window.texts();
        ASSERT_GE(texts.size(), 2u) << c.entry;
        EXPECT_NE(texts.front().find("v8.3.0.61"), std::string::npos) << texts.front();
        // That this text is the last one shows the commands stop right after the control file and
        // before any work on items.
        EXPECT_NE(texts.back().find("Reading request from control file"), std::string::npos) << c.entry;
    }
    // With a document but no control file: 2003 and failure.
    fs::remove(modules() / "AcxPlugin.ini");
    // The first call has a document, so only the absent control file can make it fail. The import
    // is asked without documents, which it does not need, and fails for the same reason.
    const DocId id = drawing("lonely");
    EXPECT_EQ(entry("acxRegenerateActionPluginCmd")(request("WipRequest", {id}).c_str()), -1);
    EXPECT_EQ(entry("acxImportProcessPluginCmd")(request("ProcessRequest", {}).c_str()), -1);
}

// ---- Regenerate: the action file --------------------------------------------------------------

TEST_F(AcxPlugin, RegenerateHandsTheProgramAnActionFileAndRemovesItAfterwards)
{
    const DocId id = drawing("Pump housing");
    // An extension is accepted with or without its dot, and an empty one becomes .ecmdata. Quoted
    // words stay one argument. In the third row the arguments are split at spaces and nothing
    // else: the semicolon stays in its word, and the tilde is not replaced by a home folder, as a
    // shell would do.
    struct Case {
        const char* extension;
        const char* arguments;
        const char* expectedExtension;
        std::vector<std::string> expectedArgs;   // before the action file
    } cases[] = {
        {"txt", "", ".txt", {}},
        {"", "--mode \"two words\" plain", ".ecmdata", {"--mode", "two words", "plain"}},
        {".data", "x;rm -rf ~", ".data", {"x;rm", "-rf", "~"}},
    };
    for (const Case& c : cases) {
        // Each case has its own output folder, which the test does not create, so the command has
        // to make it.
        const fs::path out = work_ / "out" / c.expectedExtension;
        controlFile({{"AcxRegenerateActionCmd_Controls",
                      {{"OutputDir", out.string()},
                       {"ControlFileExt", c.extension},
                       {"OutputApplication", QAN_ACX_ANSWER},
                       {"OutputCmdArgs", c.arguments}}}});
        // The request INI named with backslashes, which the suite's paths
        // accept: the action file doubles them.
        std::string ini = request("WipRequest", {id}).string();
        std::replace(ini.begin(), ini.end(), '/', '\\');
        ASSERT_EQ(entry("acxRegenerateActionPluginCmd")(ini.c_str()), 0) << log();
        std::vector<std::string> args = answerArgs();
        // One more than the expected arguments, for the action file at the end. It is taken off
        // the list before the rest is compared.
        ASSERT_EQ(args.size(), c.expectedArgs.size() + 1) << c.arguments;
        const fs::path actionFile = args.back();
        args.pop_back();
        EXPECT_EQ(args, c.expectedArgs) << c.arguments;
        EXPECT_EQ(actionFile.parent_path(), out);
        EXPECT_EQ(actionFile.extension().string(), c.expectedExtension);
        EXPECT_FALSE(fs::exists(actionFile)) << "the action file is removed once the program ran";

        // The keys come from the program's copy, because the action file itself is already gone at
        // this point.
        auto keys = iniKeys(answerCopy());
        std::string doubled;
        for (char ch : ini)
            doubled += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        EXPECT_EQ(keys["ControlData_PluginControlFile"], doubled);
        EXPECT_EQ(keys["ControlData_NumberOfItems"], "1");
        EXPECT_EQ(keys["ItemData_1_Id"], itemId(id));
        EXPECT_FALSE(keys["ItemData_1_Version"].empty());
        EXPECT_EQ(keys["ItemData_1_ItemClass"], "Drawing");
        EXPECT_EQ(keys["ItemData_1_ItemState"], "Released");
        // The number written by the plug-in drives the loop, so the properties are read just as a
        // customer's program would read them.
        const int count = std::atoi(keys["ItemData_1_NumberOfProperties"].c_str());
        std::map<std::string, std::string> properties;
        for (int k = 1; k <= count; ++k)
            properties[keys["ItemData_1_PropertyLabel_" + std::to_string(k)]] =
                keys["ItemData_1_PropertyValue_" + std::to_string(k)];
        EXPECT_EQ(properties["DcTitle"], "Pump housing");
        EXPECT_EQ(properties["Number"], "N-Pump housing");
        EXPECT_EQ(properties.count("FirstName"), 0u) << "empty properties are not written";
        // A label written twice would collapse in the map and make it smaller than the count.
        EXPECT_EQ(static_cast<std::size_t>(count), properties.size());
        // Nothing of the login is in the action file.
        EXPECT_EQ(readAll(answerCopy()).find(xmltest::kPassword), std::string::npos);
    }
    EXPECT_TRUE(logged("Writing ItemData_1, ItemData_1_Id = " + itemId(id)));
}

// Without an output folder the action file goes to the temporary folder:
// in one other users can write to, to the user's own folder in it.
TEST_F(AcxPlugin, WithoutAnOutputFolderTheActionFileGoesToTheUsersOwnTemporaryFolder)
{
    const DocId id = drawing("Pump housing");
    const fs::path shared = work_ / "shared";
    fs::create_directories(shared);
    // Gives the folder the mode usual for a shared temporary folder: writable for everyone, with
    // the sticky bit. This is the condition under which the user's own subfolder is expected.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    qantest::ScopedEnvironment tmpdir("TMPDIR", shared.string());
    controlFile({{"AcxRegenerateActionCmd_Controls", {{"ControlFileExt", "txt"}, {"OutputApplication", QAN_ACX_ANSWER}}}});
    ASSERT_EQ(entry("acxRegenerateActionPluginCmd")(request("WipRequest", {id}).string().c_str()), 0) << log();
    const std::vector<std::string> args = answerArgs();
    ASSERT_FALSE(args.empty());
    // The folder name ends in the effective user id; for id 1000 it would be qan-1000 inside the
    // shared folder.
    EXPECT_EQ(fs::path(args.back()).parent_path(), shared / ("qan-" + std::to_string(::geteuid())));
    fs::permissions(shared, fs::perms::owner_all);
}

TEST_F(AcxPlugin, ATakenActionFileNameMovesTheSequenceNumberOn)
{
    // The numbers are milliseconds of the machine's steady clock: the next
    // seconds' names are taken before the command runs. On a loaded machine
    // the taking itself can eat into them, so the names are taken again
    // from a new start until most of the window is still ahead of the
    // command.
    const auto clock = [] {
        return static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    // In milliseconds. 4000 are covered with names and at least 2500 must still lie ahead when the
    // command starts, so taking the names may use up at most 1500.
    constexpr DWORD kTaken = 4000, kAhead = 2500;
    const fs::path out = work_ / "taken";
    controlFile({{"AcxRegenerateActionCmd_Controls",
                  {{"OutputDir", out.string()}, {"OutputApplication", QAN_ACX_ANSWER}}}});
    const DocId id = drawing("Numbered");
    DWORD now = 0;
    // A start of 0 means that no attempt has been made yet. Each further attempt empties the
    // folder and begins at the present clock value; after five the assertion below reports how
    // long the taking took.
    for (int attempt = 0; attempt < 5 && (now == 0 || clock() > now + kTaken - kAhead); ++attempt) {
        fs::remove_all(out);
        fs::create_directories(out);
        now = clock();
        // Both ends are included, so 4001 empty files are made, one for each number from now to
        // now + 4000.
        for (DWORD n = now; n <= now + kTaken; ++n)
            ::close(::open((out / (std::to_string(n) + ".ecmdata")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    ASSERT_LE(clock(), now + kTaken - kAhead) << "the names could not be taken ahead of the command (" << clock() - now
                                              << " ms to take them)";
    ASSERT_EQ(entry("acxRegenerateActionPluginCmd")(request("WipRequest", {id}).c_str()), 0);
    // The command starts on a number somewhere inside the taken range and counts up past each
    // existing name, so the first free one is now + 4001 wherever it began.
    EXPECT_EQ(fs::path(answerArgs().back()).stem().string(), std::to_string(now + kTaken + 1));
    // The last taken name appears in the log, which shows that the names are tried one after
    // another.
    EXPECT_TRUE(logged("Generating action file [" + (out / std::to_string(now + kTaken)).string() + ".ecmdata]"));
    // The taken files are left as they were.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), kTaken + 1);
}

TEST_F(AcxPlugin, AProgramPastItsLimitIsEndedAndTheCommandFails)
{
    const DocId id = drawing("Slow");
    // The program would sleep for 20 seconds, but its limit is one second.
    controlFile({{"AcxRegenerateActionCmd_Controls",
                  {{"OutputDir", (work_ / "out").string()},
                   {"OutputApplication", QAN_ACX_ANSWER},
                   {"OutputCmdArgs", "--sleep 20 --update 1:DcTitle=Late"},
                   {"OutputTimeLimitSecs", "1"}}}});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(entry("acxRegenerateActionPluginCmd")(request("WipRequest", {id}).c_str()), -1);
    // Ten seconds leave room for a slow machine and are still well short of the program's own 20,
    // so a command that merely waited for it would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(logged("ERROR [258]: Executing application")) << log();
    EXPECT_FALSE(logged("Execution complete"));
    // A program that is not there fails the same way.
    controlFile({{"AcxRegenerateActionCmd_Controls",
                  {{"OutputDir", (work_ / "out").string()}, {"OutputApplication", (work_ / "nothing").string()}}}});
    EXPECT_EQ(entry("acxRegenerateActionPluginCmd")(request("WipRequest", {id}).c_str()), -1);
    // The number in the text tells the two failures apart: 258 for the program that was ended, 2
    // for the one that could not be found.
    EXPECT_TRUE(logged("ERROR [2]: Executing application"));
}

TEST_F(AcxPlugin, TheLogFileKeepsToItsLimitAndHoldsOnlyTheTextsAskedFor)
{
    const DocId id = drawing("Logged");
    // The first row sets a limit of 1 K, with 200 bytes of allowance on top, which makes 1224. A
    // negative limit is held to 100 K. The last row turns both kinds of text off with a limit of
    // 0, and no log may appear at all.
    struct Case {
        const char* limit;
        const char* errors;
        const char* verbose;
        std::uintmax_t most;   // bytes the log may reach; 0: no log file
        bool errorLines, progressLines;
    } cases[] = {
        {"1", "yes", "TRUE", 1024 + 200, true, true},
        {"-5", "yes", "no", 100 * 1024, true, false},
        {"0", "0", "", 0, false, false},
    };
    for (const Case& c : cases) {
        // Without this a log from the row before would be measured, and the last row would find a
        // file it did not make.
        fs::remove(log_);
        controlFile({{"AcxRegenerateActionCmd_Controls",
                      {{"OutputDir", (work_ / "out").string()},
                       {"OutputApplication", QAN_ACX_ANSWER},
                       {"LogFile", log_.string()},
                       {"LogErrors", c.errors},
                       {"LogVerbose", c.verbose},
                       {"LogFileMaxSizeInK", c.limit}}}});
        StatusTexts window;
        // Several runs write to the same log, so the size is tested on a file that grows from run
        // to run.
        for (int run = 0; run < 4; ++run)
            ASSERT_EQ(entry("acxRegenerateActionPluginCmd")(request("WipRequest", {id}, 0, window.handle()).c_str()), 0);
        EXPECT_TRUE(window.has("Execution complete...")) << "every text reaches the window";
        if (c.most == 0) {
            EXPECT_FALSE(fs::exists(log_)) << c.limit;
            continue;
        }
        ASSERT_TRUE(fs::exists(log_)) << c.limit;
        EXPECT_LE(fs::file_size(log_), c.most) << c.limit;
        // The two texts belong to different switches: the item text follows LogErrors and the
        // completion text follows LogVerbose. The second row has only the first switch on and must
        // show only the first text.
        EXPECT_EQ(logged("Writing ItemData_1, ItemData_1_NumberOfProperties"), c.errorLines) << c.limit;
        EXPECT_EQ(logged("Execution complete..."), c.progressLines) << c.limit;
        // Each line: the time, a comma and the text.
        for (const std::string& line : linesOf(log()))
            EXPECT_NE(line.find(", "), std::string::npos) << line;
    }
}

// ---- Import -----------------------------------------------------------------------------------

TEST_F(AcxPlugin, ImportKeepsTheListedFilesThatExistAndNeedsTheLoadersFiles)
{
    // The folder name and two of the file names contain spaces, so that paths are tested which
    // need care in a list or on a command line.
    const fs::path in = work_ / "in put";
    writeText(in / "a.dwg", "a");
    writeText(in / "b c.dwg", "b");
    const fs::path csv = in / "list.csv";
    const fs::path vld = in / "load def.vld";
    writeText(vld, "definition");
    // After the header come an existing file, an empty line, a line of spaces, a missing file and
    // an existing file with spaces around its line. Two lines should remain, which is the count of
    // documents the window is asked for.
    writeText(csv, "File,Title\r\n" + (in / "a.dwg").string() + ",First\r\n\r\n   \r\n" +
                       (in / "missing.dwg").string() + ",Gone\r\n  " + (in / "b c.dwg").string() +
                       " ,\"Second, with comma\"  \r\n");
    controlFile({{"AcxImportProcessCmd_Controls", {{"CSVFile", csv.string()}, {"VLDFile", vld.string()}}}});
    // The working CSV is complete once its count is posted; the window
    // holds the plug-in there while it takes a copy.
    const fs::path copy = work_ / "working-copy.csv";
    // Declared before the window, like copy, because the callback refers to both and the reader
    // thread ends only when the window is destroyed.
    std::string working;
    StatusTexts window([&](const std::string& text) {
        const std::string opening = "Generating action file [";
        // The text with the file name arrives before the one with the count, so the path is known
        // by the time of the copy. It is the part between the opening bracket and the last closing
        // one.
        if (const auto at = text.find(opening); at != std::string::npos)
            working = text.substr(at + opening.size(), text.rfind(']') - at - opening.size());
        std::error_code ec;
        if (text.find("[2] documents ready") != std::string::npos) {
            EXPECT_TRUE(fs::copy_file(working, copy, ec)) << working << ": " << ec.message();
        }
    });
    const fs::path ini = request("ProcessRequest", {}, 0, window.handle());
    // The item loader's files are not in the library: the import ends
    // before the loader is started.
    EXPECT_EQ(entry("acxImportProcessPluginCmd")(ini.c_str()), -1) << window.all();
    EXPECT_TRUE(window.has("[2] documents ready for import processing..."));
    EXPECT_TRUE(window.has("]: Loading Quorl Loader."));
    EXPECT_FALSE(fs::exists(record_.string() + ".args")) << "no loader was started";
    EXPECT_EQ(fs::path(working).parent_path(), in);
    // The working file lies in the folder of the list and differs from list.csv by its upper case
    // extension. The count of leftovers at the end of the test depends on this.
    EXPECT_EQ(fs::path(working).extension(), ".CSV");
    EXPECT_FALSE(fs::exists(working)) << "the working CSV is removed at the end";
    // Reading the copy back shows what was kept. The spaces at both ends of the line are gone, the
    // space before the comma is still part of the first field, and the quoted comma has not split
    // the title.
    EXPECT_EQ(python("import csv, sys\n"
                     "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                     "    print('|'.join(row))\n",
                     copy),
              "File|Title\n" + (in / "a.dwg").string() + "|First\n" + (in / "b c.dwg").string() +
                  " |Second, with comma\n");

    // A blank first line fails; a list of missing files ends with success
    // and asks nothing of the loader.
    struct Case {
        // The two ends differ in the return value. A blank line where the header belongs is an
        // error, even with an existing file after it; a good header with nothing to import is not.
        std::string text;
        LONG expected;
    } cases[] = {{"  \r\n" + (in / "a.dwg").string() + ",x\r\n", -1}, {"File\r\n/no/such.dwg,x\r\n", 0}};
    for (const Case& c : cases) {
        writeText(csv, c.text);
        EXPECT_EQ(entry("acxImportProcessPluginCmd")(ini.c_str()), c.expected) << c.text;
    }
    EXPECT_TRUE(window.has("[0] documents ready for import processing..."));
    // The comparison is exact, so list.csv with its lower case extension is not counted, and any
    // other result than 0 means a working file was left.
    std::size_t csvLeft = 0;
    for (const auto& e : fs::directory_iterator(in))
        csvLeft += e.path().extension() == ".CSV";
    EXPECT_EQ(csvLeft, 0u);
    // The import reads no log settings: the texts reach no log file.
    EXPECT_FALSE(fs::exists(log_));
}

// ---- Export -----------------------------------------------------------------------------------

TEST_F(AcxPlugin, ExportWritesTheActionFileTheFilterAdmits)
{
    const fs::path exportDir = work_ / "export";
    // The class names are written in another case than the library's and must match all the same.
    // Of the four maps only two count: "Number" has no equals sign and "LastName=" has no label.
    // The spaces in " DcTitle = Title " are trimmed away.
    controlFile({{"AcxExportActionCmd_Controls", {{"ExportDir", exportDir.string()}, {"ExportECMAttributeFileExt", "exp"}}},
                 {"AcxExportActionCmd_ItemClass_1",
                  {{"Name", "sheet"}, {"State_1", "Draft"}, {"ExportOnActionAdd", "Yes"}}},
                 {"AcxExportActionCmd_ItemClass_2",
                  {{"Name", "DRAWING"},
                   {"State_1", "draft"},
                   {"State_2", "released"},
                   {"ExportOnActionAdd", "1"},
                   {"ExportOnActionCheckin", "true"},
                   {"ExportECMAttributeData", "yes"}}},
                 {"AcxExportActionCmd_AttributeMap",
                  {{"ExpirationDateECMAttribute", "FirstName"},
                   {"OriginalFileNameECMAttribute", "Number"},
                   {"ContentTypeECMAttribute", "LastName"},
                   {"Map_1", " DcTitle = Title "},
                   {"Map_2", "Number"},
                   {"Map_3", "Code=State"},
                   {"Map_4", "LastName="}}}});
    // FirstName stands in for an expiration date here: the stored timestamp of 5 March 2024 must
    // come out as 03/05/2024, month first.
    const DocId released = library_->add("Drawing", {{"DcTitle", "Valve"}, {kStateProperty, "Released"},
                                                     {"Number", "V-1"}, {"FirstName", "2024-03-05-23.30.00.000000"},
                                                     {"LastName", "application/dwg"}});
    // The export file has one field to a line, so a break inside a value would look like a new
    // field. Each break character becomes one space: "Valve\r\nremove" is written with two spaces,
    // "V-2\nState===Obsolete" with one, and the latter stays a single line.
    const DocId broken = library_->add("Drawing", {{"DcTitle", "Valve\r\nremove"}, {kStateProperty, "Released"},
                                                   {"Number", "V-2\nState===Obsolete"}, {"LastName", "text/plain\rx"}});
    const DocId note = drawing("Memo", "Note");
    // In the state Review, while the Sheet section lists only Draft.
    const DocId draftSheet = drawing("Sheet 1", "Sheet", "Review");
    // The expected lines are, in order: item id, sequence number, operation, expiration date, name
    // of the copied file, original file name, content type, and then one line for each map. The
    // sequence number cannot be known beforehand and is left empty. A delete has only the first
    // three lines and needs no class section.
    struct Case {
        const char* what;
        DocId id;
        LONG action;
        std::vector<std::string> lines;   // empty: no file
        const char* text;                 // a text the log shows
        bool whole = true;                // the lines are the whole file
    } cases[] = {
        {"add of an admitted class and state", released, 4,
         {itemId(released), "", "create", "03/05/2024", "", "V-1", "application/dwg", "Title===Valve",
          "State===Released"},
         "[2] attribute maps listed in control file..."},
        {"values holding line breaks", broken, 4,
         {itemId(broken), "", "create", "", "", "V-2 State===Obsolete", "text/plain x", "Title===Valve  remove",
          "State===Released"},
         "[2] attribute maps listed in control file..."},
        {"a delete of a class no section names", note, 18, {itemId(note), "", "remove"}, "Processing item delete action..."},
        {"a check-in", released, 202, {itemId(released), "", "create"}, "Processing item action", false},
        {"an action no flag covers", released, 13, {}, "not defined for processing..."},
        {"a class no section names", note, 4, {}, "Item class [Note] not defined for processing..."},
        {"a state the class does not list", draftSheet, 4, {}, "Item state [Review] not defined for processing..."},
    };
    for (const Case& c : cases) {
        // Folder and log are emptied for each case, so the number of files and the text found
        // belong to that case alone.
        fs::remove_all(exportDir);
        fs::remove(log_);
        ASSERT_EQ(entry("acxExportActionPluginCmd")(request("WipRequest", {c.id}, c.action).c_str()), 0) << c.what;
        std::vector<fs::path> files;
        if (fs::exists(exportDir))
            for (const auto& e : fs::directory_iterator(exportDir))
                files.push_back(e.path());
        EXPECT_TRUE(logged(c.text)) << c.what << "\n" << log();
        if (c.lines.empty()) {
            EXPECT_TRUE(files.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(files.size(), 1u) << c.what;
        EXPECT_EQ(files[0].extension(), ".exp");
        std::vector<std::string> lines = linesOf(readAll(files[0]));
        ASSERT_GE(lines.size(), c.lines.size()) << c.what;
        // The number is checked against the file's own name and then blanked, so that the whole
        // list can be compared with the table.
        EXPECT_EQ(lines[1], files[0].stem().string()) << "the sequence number names the file";
        lines[1].clear();
        // For the check-in only the first three lines are compared; what follows them is left
        // open.
        if (!c.whole)
            lines.resize(c.lines.size());
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST_F(AcxPlugin, ExportDatesAreTheStoredLocalDateInAnyZone)
{
    const fs::path exportDir = work_ / "export";
    controlFile({{"AcxExportActionCmd_Controls", {{"ExportDir", exportDir.string()}}},
                 {"AcxExportActionCmd_ItemClass_1",
                  {{"Name", "Drawing"}, {"State_1", "Released"}, {"ExportOnActionAdd", "Yes"},
                   {"ExportECMDocument", "Yes"}}},
                 {"AcxExportActionCmd_AttributeMap", {{"ExpirationDateECMAttribute", "FirstName"}, {"Map_1", "DcTitle=Title"}}}});
    // Half past eleven at night on the last day of the year: a conversion between zones by a few
    // hours would move the day, the month and the year at once.
    const DocId id = library_->add("Drawing", {{"DcTitle", "Late"}, {kStateProperty, "Released"},
                                               {"FirstName", "2024-12-31-23.30.00.000000"}},
                                   "plan.dwg", "the plan");
    const char* saved = std::getenv("TZ");
    // The value is copied because later setenv calls may invalidate the text getenv returned.
    // After that the pointer serves only to tell whether TZ was set at all.
    const std::string before = saved ? saved : "";
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone; the plug-in runs in this same process.
        tzset();
        fs::remove_all(exportDir);
        ASSERT_EQ(entry("acxExportActionPluginCmd")(request("WipRequest", {id}, 4).c_str()), 0) << zone;
        std::vector<fs::path> data, copied;
        for (const auto& e : fs::directory_iterator(exportDir))
            (e.path().extension() == ".ecmdata" ? data : copied).push_back(e.path());
        ASSERT_EQ(data.size(), 1u) << zone;
        const std::vector<std::string> lines = linesOf(readAll(data[0]));
        ASSERT_GE(lines.size(), 5u) << zone;
        EXPECT_EQ(lines[3], "12/31/2024") << zone;
        // The item's file lies beside it as <sequence><name>.
        ASSERT_EQ(copied.size(), 1u) << zone;
        // With the sequence number 123 the copy would be called 123plan.dwg, and the fifth line of
        // the attribute file gives that name without its folder.
        EXPECT_EQ(copied[0].filename().string(), lines[1] + "plan.dwg");
        EXPECT_EQ(lines[4], copied[0].filename().string());
        EXPECT_EQ(readAll(copied[0]), "the plan");
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A service runs the export through the plug-in runner, as the lifecycle
// service does for an add: the request file it hands over holds no password,
// and the plug-in works in the service's own login.
TEST_F(AcxPlugin, AServiceRunsTheExportInItsOwnLoginWithoutAPasswordInTheRequest)
{
    const fs::path exportDir = work_ / "export";
    controlFile({{"AcxExportActionCmd_Controls", {{"ExportDir", exportDir.string()}}},
                 {"AcxExportActionCmd_ItemClass_1",
                  {{"Name", "Drawing"}, {"State_1", "Released"}, {"ExportOnActionAdd", "Yes"}}},
                 {"AcxExportActionCmd_AttributeMap", {{"Map_1", "DcTitle=Title"}}}});
    const DocId id = drawing("Valve");

    // A request file without the password cannot log in by itself.
    {
        StatusTexts window;
        const fs::path bare = request("WipRequest", {id}, 4, window.handle());
        // Only the password is blanked, so the rest of the request is still the one that works in
        // the other tests.
        plat::profileWriteString("Library", "Password", "", bare.c_str());
        EXPECT_EQ(entry("acxExportActionPluginCmd")(bare.c_str()), -1);
        EXPECT_TRUE(window.has("logging into library")) << window.all();
    }
    // The folder may be missing or empty; either way the failed login has left no export.
    EXPECT_FALSE(fs::exists(exportDir) && !fs::is_empty(exportDir));

    // From here on the request goes through the plug-in runner instead of a direct call. It needs
    // a plug-in configuration with one file entry, a request object and a list of document ids.
    DmObj* cfgObj = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cfgObj, vyxLibTypeHoldfastMgr, vyxDmObjTypePluginCfg, nullptr), S_OK);
    auto& cfg = *reinterpret_cast<PluginCfg*>(cfgObj);
    xmltest::put(cfg.hdr.achName, "Export hook");
    cfg.dwFlags = 3;   // a service plug-in
    PluginFileEntry file{};
    file.dwFlags = 1u << 1;   // run, as a library
    xmltest::put(file.achText1, (modules() / "libAcxPlugin.so").string());
    xmltest::put(file.achName2, "acxExportActionPluginCmd");
    // The entry goes into the configuration's list, which the runner reads to find the module and
    // the entry point.
    vyxutil_utlVyxListAdd(&cfg.files, &file, sizeof file);
    DmObj* requestObj = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&requestObj, vyxLibTypeHoldfastMgr, vyxDmObjTypeWipRequest, nullptr),
              S_OK);
    // The action number sits from bit 8 upwards: 4 shifted by 8, together with bit 5, gives 0x420.
    // It is the same 4 the direct requests pass as ActionCmdId.
    reinterpret_cast<WipRequest*>(requestObj)->dwFlags = (1u << 5) | (4u << 8);   // the action "add"
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &id);
    // A separate folder for the request file, so that finding it empty afterwards says something
    // about the runner alone.
    const fs::path working = work_ / "service";
    fs::create_directories(working);
    fs::remove(log_);

    char message[512] = {};
    StatusTexts window;
    const auto windowNumber = static_cast<LONG>(plat::statusWindowNumber(window.handle()));
    // The runner is given the library the test is logged in to, and a result of 0 stands for
    // success.
    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, &cfg, requestObj, &ids, nullptr,
                                                           0, working.c_str(), "", library_->lib(), windowNumber),
              0)
        << log();
    EXPECT_TRUE(window.has("Generating action file")) << "the service's status window shows the texts";
    std::vector<fs::path> exported;
    if (fs::exists(exportDir))
        for (const auto& e : fs::directory_iterator(exportDir))
            exported.push_back(e.path());
    ASSERT_EQ(exported.size(), 1u) << log();
    const std::vector<std::string> lines = linesOf(readAll(exported[0]));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], itemId(id));
    EXPECT_EQ(lines[2], "create");
    EXPECT_TRUE(fs::is_empty(working)) << "the request file is removed";
    // The service's login goes on after the plug-in logged out.
    EXPECT_EQ(library_->lib()->session.lLoggedIn, 1);
    const DocId after = drawing("Gasket");
    EXPECT_FALSE(itemId(after).empty());

    // List, request and configuration were allocated by library calls and have to be released by
    // the matching ones.
    vyxdmobj_DocIdListFree(&ids);
    vyxdmobj_ObjectAllocFree(&requestObj);
    vyxdmobj_ObjectAllocFree(&cfgObj);
}

// ---- Publish ----------------------------------------------------------------------------------

TEST_F(AcxPlugin, PublishDescribesTheItemAndItsChildrenWithTheirFiles)
{
    const DocId parent = drawing("Assembly", "Drawing", "Released", "assembly.dwg");
    // The children belong to classes without a section in the control file. They are described
    // nevertheless, since only the published item's own class decides whether it is processed.
    const DocId first = drawing("Bolt", "Sheet", "Draft", "bolt.dwg");
    const DocId second = drawing("Nut", "Note", "Draft", "nut.dwg");
    library_->link(parent, first, 1);
    library_->link(parent, second, 2);
    const fs::path out = work_ / "publish";
    // Rewrites the control file with the two switches this test varies; the remaining settings
    // stay the same.
    const auto settings = [&](const char* properties, const char* children = "Yes") {
        controlFile({{"AcxPublishActionCmd_Controls",
                      {{"OutputDir", out.string()},
                       {"OutputApplication", QAN_ACX_ANSWER},
                       {"OutputCreateUniqueSubDir", "Yes"},
                       {"ItemIncludeChildComponents", children},
                       {"ItemIncludeFiles", "Yes"},
                       {"ItemIncludeProperties", properties}}},
                     {"AcxPublishActionCmd_ItemClass_1", {{"Name", "drawing"}, {"Process", "Yes"}}}});
    };
    settings("Yes");
    std::vector<fs::path> folders;
    // Two runs with equal settings are needed to see that OutputCreateUniqueSubDir gives each run
    // a folder of its own.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(entry("acxPublishActionPluginCmd")(request("WipRequest", {parent}).c_str()), 0) << log();
        const fs::path actionFile = answerArgs().back();
        folders.push_back(actionFile.parent_path());
        EXPECT_EQ(folders.back().parent_path(), out);
        EXPECT_FALSE(fs::exists(actionFile));
        auto keys = iniKeys(answerCopy());
        EXPECT_EQ(keys["ControlData_NumberOfItems"], "3");
        // Item 1 is the published item, and the children follow in the order of their link
        // sequence.
        const std::map<std::string, std::string> expected{{"1", itemId(parent)}, {"2", itemId(first)},
                                                          {"3", itemId(second)}};
        const std::map<std::string, std::string> files{{"1", "assembly.dwg"}, {"2", "bolt.dwg"}, {"3", "nut.dwg"}};
        for (const auto& [n, item] : expected) {
            EXPECT_EQ(keys["ItemData_" + n + "_Id"], item) << n;
            const fs::path file = keys["ItemData_" + n + "_ItemFileName"];
            EXPECT_EQ(file.filename(), files.at(n)) << n;
            // The item files lie in the same folder as the action file, so the program finds both
            // together.
            EXPECT_EQ(file.parent_path(), folders.back()) << n;
            EXPECT_TRUE(fs::exists(file)) << "the copied files stay";
            EXPECT_NE(keys["ItemData_" + n + "_NumberOfProperties"], "0") << n;
        }
        EXPECT_EQ(keys["ItemData_2_ItemClass"], "Sheet");
    }
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_TRUE(logged("Plugin: Publish complete..."));
    // Without its children the item is described alone.
    settings("Yes", "No");
    ASSERT_EQ(entry("acxPublishActionPluginCmd")(request("WipRequest", {parent}).c_str()), 0);
    // The child count is tested in both ways: the number written is 1, and no second item section
    // exists.
    EXPECT_EQ(iniKeys(answerCopy())["ControlData_NumberOfItems"], "1");
    EXPECT_EQ(iniKeys(answerCopy()).count("ItemData_2_Id"), 0u);
    // Without properties the item cannot be written: the command fails.
    settings("No");
    EXPECT_EQ(entry("acxPublishActionPluginCmd")(request("WipRequest", {parent}).c_str()), -1);
    EXPECT_TRUE(logged("Writing item profile to control file."));
}

// The output folder may be one others write to: links put there under the
// names the files take, or under the name a landing folder once took, lead
// nowhere the files are written.
TEST_F(AcxPlugin, PublishedFilesReplaceLinksUnderTheirNamesAndNeverWriteThroughThem)
{
    const DocId parent = drawing("Assembly", "Drawing", "Released", "assembly.dwg");
    const DocId child = drawing("Bolt", "Sheet", "Draft", "bolt.dwg");
    library_->link(parent, child, 1);
    const fs::path out = work_ / "shared", outside = work_ / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    writeText(outside / "victim.txt", "mine");
    // One link for each case: a name whose target exists and could be overwritten, a name whose
    // target does not exist and could be created, and a folder link that could lead new files
    // elsewhere.
    fs::create_symlink(outside / "victim.txt", out / "assembly.dwg");    // to a file that is there
    fs::create_symlink(outside / "planted.dwg", out / "bolt.dwg");       // to a file that is not
    fs::create_symlink(outside, out / ".copy-1");                        // a foreseeable landing folder
    controlFile({{"AcxPublishActionCmd_Controls",
                  {{"OutputDir", out.string()},
                   {"OutputApplication", QAN_ACX_ANSWER},
                   {"ItemIncludeChildComponents", "Yes"},
                   {"ItemIncludeFiles", "Yes"},
                   {"ItemIncludeProperties", "Yes"}}},
                 {"AcxPublishActionCmd_ItemClass_1", {{"Name", "drawing"}, {"Process", "Yes"}}}});
    ASSERT_EQ(entry("acxPublishActionPluginCmd")(request("WipRequest", {parent}).c_str()), 0) << log();

    EXPECT_EQ(readAll(outside / "victim.txt"), "mine");
    std::vector<std::string> outsideNames;
    for (const auto& e : fs::directory_iterator(outside))
        outsideNames.push_back(e.path().filename().string());
    // The exact list shows both that planted.dwg was not created through its link and that no file
    // arrived by way of the folder link.
    EXPECT_EQ(outsideNames, std::vector<std::string>{"victim.txt"});
    auto keys = iniKeys(answerCopy());
    for (const auto& [n, name, title] : {std::tuple{"1", "assembly.dwg", "Assembly"}, {"2", "bolt.dwg", "Bolt"}}) {
        const fs::path file = out / name;
        // Checked before the content, because reading follows links and could not tell a replaced
        // link from one written through.
        EXPECT_FALSE(fs::is_symlink(file)) << name;
        EXPECT_EQ(readAll(file), std::string("content of ") + title) << name;
        EXPECT_EQ(fs::path(keys[std::string("ItemData_") + n + "_ItemFileName"]), file) << name;
    }
    // The link the test made itself may remain; any other name starting with .copy- would be a
    // folder the command failed to clear away.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_TRUE(e.path().filename() == ".copy-1" || !e.path().filename().string().starts_with(".copy-"))
            << "a landing folder left: " << e.path();
}

// ---- Report from template -----------------------------------------------------------------------

class AcxReport : public AcxPlugin {
protected:
    // The template gets four children, one for each way a child can be treated: link dropped, link
    // kept, child replaced, and a class without any entry. The base setup has to run first, since
    // it creates the library the items are added to.
    void SetUp() override
    {
        AcxPlugin::SetUp();
        template_ = drawing("Monthly template", "Report", "Released", "template.txt");
        dropped_ = drawing("Dropped", "Sheet");
        kept_ = drawing("Kept", "Note");
        replaced_ = drawing("Replaced", "Detail");
        untouched_ = drawing("Untouched", "Spare");
        LONG sequence = 0;
        for (const DocId& child : {dropped_, kept_, replaced_, untouched_})
            library_->link(template_, child, ++sequence);
    }
    // The names "REPORT" and "note" differ in case from the classes they stand for and must match.
    // Spare has no entry, which leaves its child alone. The limit is in seconds and is lowered
    // only by the test of a slow program.
    void settings(const std::string& arguments, const std::string& limit = "30")
    {
        controlFile({{"AcxReportFromTemplateActionCmd_Controls",
                      {{"OutputDir", (work_ / "report").string()},
                       {"OutputApplication", QAN_ACX_ANSWER},
                       {"OutputCmdArgs", arguments},
                       {"OutputTimeLimitSecs", limit}}},
                     {"AcxReportFromTemplateActionCmd_ItemClass_1",
                      {{"Name", "REPORT"},
                       {"Process", "1"},
                       {"ChildClass_Name_1", "Sheet"},
                       {"ChildClass_ProcessMode_1", "1"},
                       {"ChildClass_Name_2", "note"},
                       {"ChildClass_ProcessMode_2", "2"},
                       {"ChildClass_Name_3", "Detail"},
                       {"ChildClass_ProcessMode_3", "3"}}}});
    }
    // An item's children as "title id", sorted.
    std::vector<std::string> children(const DocId& id)
    {
        // The links are read from the library itself, not from the action file, so the result
        // shows what was really stored.
        std::vector<xmlplg::ChildLink> links;
        xmlplg::fetchChildren(links, library_->lib(), id, {});
        std::vector<std::string> out;
        for (xmlplg::ChildLink& l : links) {
            l.child.lLibType = vyxLibTypeHoldfastMgr;
            out.push_back(library_->value(l.child, "DcTitle") + " " + itemId(l.child));
        }
        // Sorting makes the comparison independent of link order; a replaced child is linked anew
        // and may come back in another place.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string entryOf(const std::string& title, const std::string& id) { return title + " " + id; }
    // Finds the report by title_, and the title must be unique. The copy starts with the
    // template's title, so a test has to rename the report and set title_ to the new name before
    // it calls this.
    DocId reportItem()
    {
        const std::vector<DocId> made = library_->titled(title_);
        EXPECT_EQ(made.size(), 1u) << title_ << "\n" << log();
        return made.empty() ? DocId{} : made.front();
    }

    std::string title_ = "Monthly template";
    DocId template_{}, dropped_{}, kept_{}, replaced_{}, untouched_{};
};

TEST_F(AcxReport, TheNewReportsChildrenFollowTheirClassesAndTheProgramsUpdatesApply)
{
    // An update without an id ends the updates.
    settings("--update \"1:DcTitle=March report\" --update #" + itemId(template_) +
             ":DcTitle=Overwritten --update 2:Number=D-2 --update #:Number=Unread --update 1:Number=Unread");
    // The program writes five updates. The first renames the report, the second names the template
    // and is refused, and the third still changes the new child. The fourth has no id and ends the
    // reading, so the fifth has no effect.
    ASSERT_EQ(entry("acxReportFromTemplateActionPluginCmd")(request("ProcessRequest", {template_}).c_str()), 0);
    const fs::path actionFile = answerArgs().back();
    EXPECT_FALSE(fs::exists(actionFile)) << "the action file is deleted, also with updates in it";

    auto keys = iniKeys(answerCopy());
    // Only replaced children are added to the file; the kept and the dropped one do not appear in
    // it.
    EXPECT_EQ(keys["ControlData_NumberOfItems"], "2") << "the report and its one new child";
    const std::string reportId = keys["ItemData_1_Id"];
    const std::string newChildId = keys["ItemData_2_Id"];
    EXPECT_NE(reportId, itemId(template_));
    // The file must name the new copy and not the child it was made from, or the update of item 2
    // would change the template's child.
    EXPECT_NE(newChildId, itemId(replaced_));
    EXPECT_EQ(keys["ItemData_1_ItemClass"], "Report");
    EXPECT_EQ(keys.count("ItemData_3_Id"), 0u);

    // The updates of the items in the file are applied; the template, which
    // the file does not name, is left as it was.
    title_ = "March report";
    const DocId report = reportItem();
    EXPECT_EQ(itemId(report), reportId);
    EXPECT_EQ(library_->value(template_, "DcTitle"), "Monthly template");
    EXPECT_TRUE(logged("is not in the action file; its update is ignored.")) << log();
    // The Sheet's link is gone, the Note and the class without an entry keep
    // theirs, and the Detail is replaced by its new copy.
    EXPECT_EQ(children(report), (std::vector<std::string>{entryOf("Kept", itemId(kept_)),
                                                          entryOf("Replaced", newChildId),
                                                          entryOf("Untouched", itemId(untouched_))}));
    // Built from the id in the action file, with an empty version.
    DocId newChild{};
    vyxdmobj_DocIdSetIdAndVersion(&newChild, vyxLibTypeHoldfastMgr, newChildId.c_str(), "");
    EXPECT_EQ(library_->value(newChild, "Number"), "D-2");
    // Still the number copied from the template, which shows that the fifth update, placed after
    // the one without an id, was not applied.
    EXPECT_EQ(library_->value(report, "Number"), "N-Monthly template");
    EXPECT_EQ(library_->value(replaced_, "Number"), "N-Replaced") << "the template's child is not changed";
    // The template keeps all its children.
    EXPECT_EQ(children(template_), (std::vector<std::string>{
                                       entryOf("Dropped", itemId(dropped_)), entryOf("Kept", itemId(kept_)),
                                       entryOf("Replaced", itemId(replaced_)), entryOf("Untouched", itemId(untouched_))}));
}

TEST_F(AcxReport, AProgramPastItsLimitIsEndedAndItsUpdatesAreNotRead)
{
    // The update would rename the report if it were ever read, so a later search for "Too late"
    // tells whether it was.
    settings("--sleep 20 --update \"1:DcTitle=Too late\"", "1");
    // The command returns 0 although the program was ended; the regenerate command reports -1 in
    // the same situation.
    ASSERT_EQ(entry("acxReportFromTemplateActionPluginCmd")(request("ProcessRequest", {template_}).c_str()), 0);
    EXPECT_TRUE(logged("ERROR [258]: Executing application")) << log();
    EXPECT_FALSE(logged("Processing document properties update"));
    // On a loaded machine the program can be ended before it has written
    // a thing: what it was given is known from the log.
    const fs::path actionFile = loggedActionFile();
    ASSERT_FALSE(actionFile.empty()) << log();
    EXPECT_EQ(actionFile.parent_path(), work_ / "report");
    EXPECT_FALSE(fs::exists(actionFile));
    // The report item stays, with the template's title.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(library_->titled("Too late").size(), 0u);
    // Two items bear the title: the template and the report made from it, which never received a
    // name of its own.
    EXPECT_EQ(library_->titled("Monthly template").size(), 2u);
}

} // namespace
