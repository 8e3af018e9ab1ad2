// client/commands/launchcmd.cpp — local files opened in the application that
// the client configuration's table names for their extension or CAD kind,
// else the program registered for the file, else the viewer named by
// VUZOZARO. Programs are started from argument vectors: an argument text of
// the table is split into words first and the fields of each word are
// filled in afterwards, so a file name or an attribute value stays one
// argument whatever it holds.

#include "client/commands/clcmdinternal.h"

#include "core/objects/session/docprofile.h"
#include "core/util/appwindow.h"
#include "core/util/file.h"
#include "core/util/fileprogram.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cadf/vyxreff.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/association.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windowlist.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

using namespace clcmd;

namespace {

constexpr std::size_t kArgumentsSize = 262;
constexpr std::size_t kExpandedChars = 2048;
// The table has three parts: entries 0 to 19 are matched by extension, entry 20 is the default for
// viewing, and entries 21 to 24 are matched by CAD kind. The searches of the first and the last
// part stop at an empty name, so an unused entry hides those behind it in the same part.
constexpr int kExtensionEntries = 20;
constexpr int kDefaultViewEntry = 20;
constexpr int kFirstCadEntry = 21;
constexpr int kLastCadEntry = 24;
constexpr DWORD kUseRegisteredProgram = 0x1;
constexpr const char* kViewerVariable = "VUZOZARO";
constexpr LONG kCadMicroStation = 2;
constexpr LONG kCadAutoCad = 3;
constexpr UINT kLaunchCaption = 100;
constexpr UINT kFileMissingText = 10100;
constexpr UINT kNoProgramText = 10101;
constexpr UINT kNotStartedText = 10102;
constexpr UINT kViewerNotStartedText = 10103;
constexpr const char* kViewerIntegrationWindow = "VYXAutoVueWindow";
constexpr const char* kViewerProgram = "avwin.exe";
constexpr std::uintptr_t kViewerFileData = 5500;
// With its closing zero, a path handed over in this block can have 527 characters at most.
constexpr std::size_t kViewerPathBlock = 528;
// The integration answers non-zero while it is busy with an earlier file;
// a viewer that stays busy this long is given up rather than waited for.
constexpr auto kViewerBusyLimit = std::chrono::seconds(30);
constexpr UINT kEditStatusText = 2500;
constexpr UINT kViewStatusText = 2501;
constexpr UINT kProgramStatusText = 2502;
constexpr UINT kArgumentsStatusText = 2503;
constexpr UINT kArgumentsLineText = 2504;
constexpr LONG kPluginProduct = 10;
constexpr std::array<const char*, 8> kIntegratedPrograms{"avwin.exe",  "acad.exe",    "ustation.exe", "winword.exe",
                                                         "excel.exe",  "powerpnt.exe", "outlook.exe", "myriad32.exe"};

// dwFlags packs three values: bit 0 asks for the registered program, bits 1 to 3 hold the mode and
// bits 4 to 8 the CAD kind. For 0x25, bit 0 is set, entryMode gives 2 and entryCadKind gives 2,
// which is kCadMicroStation.
LONG entryMode(const ClientToolEntry& e) noexcept
{
    return static_cast<LONG>((e.dwFlags >> 1) & 0x7);
}
LONG entryCadKind(const ClientToolEntry& e) noexcept
{
    return static_cast<LONG>((e.dwFlags >> 4) & 0x1F);
}

// A text of blanks alone ends up empty: the first erase removes everything, and in the second npos
// + 1 wraps to 0, a valid position in an empty string.
std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder is cut off first, so a dot in a folder name does not count. "plan.v2.dwg" gives
// "dwg", while "plan", ".plan" and "plan." give an empty extension.
std::string extensionOf(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string registeredProgram(const std::string& file)
{
    char program[kPathSize] = {};
    return vyxutil_fileGetExecutable(program, file.c_str()) == S_OK ? std::string(program) : std::string();
}

// The null test lets getApplication and getCadApplication be called without an arguments buffer.
void copyOut(char* buffer, std::size_t size, const std::string& text)
{
    if (buffer)
        vyxutil_utlSafeStrcpy(buffer, size, text.c_str());
}

// An unset variable and an empty one look the same to callers, which test for an empty text.
std::string viewer()
{
    return plat::environmentVariable(kViewerVariable).value_or("");
}

void sayLaunch(bool show, HWND window, UINT text, const std::string& insert)
{
    if (show)
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kLaunchCaption, text, insert.c_str());
}

// The outside viewer's integration window: a window whose class and title
// are both the integration's name.
std::optional<plat::TopLevelWindow> viewerIntegration()
{
    for (plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.className == kViewerIntegrationWindow && w.title == kViewerIntegrationWindow)
            return std::move(w);
    return std::nullopt;
}

} // namespace

namespace clcmd {

// The words of an argument text: blanks separate them, double quotes keep
// blanks inside a word and are dropped.
std::vector<std::string> splitArgumentText(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Kept apart from word.empty() so that a pair of quotes with nothing between them still counts
    // as an argument: -a "" b gives three words, the second one empty.
    bool inWord = false;
    for (char c : text) {
        if (c == '"') {
            // A quote may also open in the middle of a word: -o"my file" becomes the one word -omy
            // file. If the closing quote is missing, the blanks up to the end of the text stay in
            // the word.
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(std::move(word));
            // The string may have been moved from, which leaves its content unspecified, so it is
            // cleared before the next word collects in it.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// The fields of one word filled in: "filename" (any case) is the file's path,
// another name the profile's attribute of that name; a field without a value
// stays as it is, percent signs included.
std::string expandWord(const std::string& word, const std::string& path, const DmObj* profile)
{
    std::string out;
    std::size_t at = 0;
    while (at < word.size()) {
        const std::size_t open = word.find('%', at);
        const std::size_t close = open == std::string::npos ? std::string::npos : word.find('%', open + 1);
        // A single percent sign without a partner opens no field; the rest of the word is copied
        // as it stands.
        if (close == std::string::npos) {
            out += word.substr(at);
            break;
        }
        out += word.substr(at, open - at);
        const std::string name = word.substr(open + 1, close - open - 1);
        std::string value;
        bool found = false;
        if (equalsIgnoringCase(name, "filename")) {
            value = path;
            found = true;
        } else if (profile && !name.empty()) {
            char buffer[kExpandedChars + 1] = {};
            found = vyxdmobj_DocProfileGetAttrValue(buffer, sizeof buffer, name.c_str(), profile) == S_OK;
            value = buffer;
        }
        if (found) {
            // The value goes straight to out, which is not searched again, so percent signs inside
            // a value do not open further fields. An attribute that is found but empty removes its
            // field from the word.
            out += value;
            at = close + 1;
        } else {
            // With "100%%filename%" the first pair encloses an empty name, so "100" and one
            // percent sign are copied and the search resumes at the second sign. That sign now
            // opens "filename", and the result is "100%" followed by the path.
            out += word.substr(open, close - open);
            at = close;   // the closing sign may open the next field
        }
    }
    // The limit holds for the whole word, fixed text included; what lies beyond 2048 characters is
    // dropped.
    if (out.size() > kExpandedChars)
        out.resize(kExpandedChars);
    return out;
}

// The argument vector of a launch: the program, then the words of the
// argument text with their fields filled in, or the file alone when there
// is no argument text. A path is given absolute, so that no file name can
// pass for an option of the program. Nor can a document's value: a word
// that begins with a field's value begins with "-" only where the table's
// word does, else the launch is refused (an empty vector).
std::vector<std::string> launchArguments(const std::string& program, const std::string& argumentText,
                                         const std::string& path, const DmObj* profile)
{
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    // If no absolute path can be formed, the path is used as it was given.
    const std::string file = error ? path : absolute;
    std::vector<std::string> argv{program};
    const std::vector<std::string> words = splitArgumentText(argumentText);
    // Once the text has words, the file gets in only through a "filename" field; it is not added
    // behind them here.
    if (words.empty())
        argv.push_back(file);
    for (const std::string& w : words) {
        std::string expanded = expandWord(w, file, profile);
        // For example, the word "%Title%" with the value "-x" is refused, while "-%Title%" passes
        // because the table itself wrote the dash. An empty result passes too and stays an empty
        // argument.
        if (!expanded.empty() && expanded.front() == '-' && (w.empty() || w.front() != '-')) {
            plat::tracef(trace(), plat::kTraceError, "A document's value would begin an argument as an option: %s",
                         expanded.c_str());
            return {};
        }
        argv.push_back(std::move(expanded));
    }
    return argv;
}

} // namespace clcmd

// The kind is taken from the file's content check and not from its extension, then looked up among
// the CAD entries. program must hold kPathSize bytes; arguments may be null, else it must hold
// kArgumentsSize bytes. S_OK with an empty program means that the file is a CAD file but no entry
// fits its kind and mode, so callers have to test the program as well.
HRESULT vyxlaunchcmd_getCadApplication(char* program, char* arguments, const char* path, LONG mode,
                                       const ClientToolEntry* table)
{
    if (!program || !path || !table)
        return E_FAIL;
    LONG type = 0;
    if (vyxcadf_reffVerifyFileIsCADFile(&type, path) != S_OK)
        return E_FAIL;
    LONG kind = 0;
    // Type 1 maps to MicroStation and 3 to 9 to AutoCAD; the other types, 2 among them, fail here
    // and leave the buffers untouched.
    if (type == 1)
        kind = kCadMicroStation;
    else if (type >= 3 && type <= 9)
        kind = kCadAutoCad;
    else
        return E_FAIL;
    std::string found, args;
    for (int i = kFirstCadEntry; i <= kLastCadEntry && table[i].achName[0]; ++i) {
        const ClientToolEntry& e = table[i];
        if (entryCadKind(e) != kind || entryMode(e) != mode)
            continue;
        if (e.dwFlags & kUseRegisteredProgram) {
            // The registration is looked up with a made-up name, since the file itself may carry
            // an extension that is not registered for its CAD kind.
            found = registeredProgram(kind == kCadMicroStation ? "1.DGN" : "1.DWG");
            if (found.empty())
                return E_FAIL;
        } else {
            found = fieldText(&e, offsetof(ClientToolEntry, achText1), sizeof e.achText1);
        }
        args = fieldText(&e, offsetof(ClientToolEntry, achText2), kArgumentsSize);
        break;
    }
    copyOut(program, kPathSize, found);
    copyOut(arguments, kArgumentsSize, args);
    return S_OK;
}

// The sources are tried in order, each only while no program has been found: the extension
// entries, the CAD entries, for viewing the default entry and then the viewer variable, and last
// the program registered for the file. Viewing a file without an extension goes to the viewer
// variable first, if it is set. The buffers follow the same size rules as in getCadApplication.
HRESULT vyxlaunchcmd_getApplication(char* program, char* arguments, const char* path, LONG mode,
                                    const ClientToolEntry* table)
{
    if (!path || !program || !table)
        return E_FAIL;
    // Both outputs are emptied before the search, so a search that finds nothing does not leave an
    // earlier program in the caller's buffers.
    program[0] = '\0';
    if (arguments)
        arguments[0] = '\0';
    const std::string file = trimmed(path);
    const std::string extension = extensionOf(file);
    if (extension.empty() && mode == vyxLaunchModeView && !viewer().empty()) {
        copyOut(program, kPathSize, viewer());
        if (!arguments)
            return E_FAIL;
        copyOut(arguments, kArgumentsSize, file);
        return S_OK;
    }
    std::string found, args;
    for (int i = 0; i < kExtensionEntries && table[i].achName[0]; ++i) {
        const ClientToolEntry& e = table[i];
        if (!equalsIgnoringCase(fieldText(&e, 0, sizeof e.achName), extension) || entryMode(e) != mode)
            continue;
        // The first entry that fits ends the search even if it yields no program; found then stays
        // empty and the later sources get their turn.
        found = (e.dwFlags & kUseRegisteredProgram) ? registeredProgram(file)
                                                    : fieldText(&e, offsetof(ClientToolEntry, achText1), kPathSize);
        args = fieldText(&e, offsetof(ClientToolEntry, achText2), kArgumentsSize);
        break;
    }
    if (found.empty()) {
        char cad[kPathSize] = {}, cadArgs[kArgumentsSize] = {};
        // The call also succeeds when no CAD entry fits, hence the test of the first character.
        if (vyxlaunchcmd_getCadApplication(cad, cadArgs, file.c_str(), mode, table) == S_OK && cad[0]) {
            found = cad;
            args = cadArgs;
        }
    }
    if (found.empty() && mode == vyxLaunchModeView) {
        const ClientToolEntry& e = table[kDefaultViewEntry];
        const std::string defaultArgs = fieldText(&e, offsetof(ClientToolEntry, achText2), kArgumentsSize);
        if (e.dwFlags & kUseRegisteredProgram) {
            found = registeredProgram(file);
            args = defaultArgs;
        } else if (e.achText1[0]) {
            found = fieldText(&e, offsetof(ClientToolEntry, achText1), kPathSize);
            args = defaultArgs;
        }
        if (found.empty() && !viewer().empty()) {
            found = viewer();
            args = file;
        }
    }
    if (found.empty()) {
        found = registeredProgram(file);
        // Arguments of an entry that yielded no program must not reach the registered one; with an
        // empty text, launchArguments passes the file alone.
        args.clear();
    }
    if (found.empty())
        return E_FAIL;
    // A program that is not found under its name is looked up in the registry by its bare file
    // name. If that gives no existing file either, the name goes out unchanged and the call still
    // succeeds, so a missing program shows up only when it is started.
    if (!vyxutil_fileDoesFileExist(found.c_str())) {
        char registered[kPathSize] = {};
        if (vyxutil_fileGetExecutablePathFromRegistry(registered, fileNameOf(found).c_str()) == S_OK &&
            vyxutil_fileDoesFileExist(registered))
            found = registered;
    }
    copyOut(program, kPathSize, found);
    copyOut(arguments, kArgumentsSize, args);
    return S_OK;
}

// Only the file name of the program is compared, so its folder and upper or lower case make no
// difference. The flag is set to 0 before the lookup and keeps that value when the lookup fails.
HRESULT vyxlaunchcmd_isIntegratedApplication(LONG* integrated, const char* path, LONG mode,
                                             const ClientToolEntry* table)
{
    if (!integrated)
        return E_FAIL;
    *integrated = 0;
    char program[kPathSize] = {}, arguments[kArgumentsSize] = {};
    if (const HRESULT hr = vyxlaunchcmd_getApplication(program, arguments, path, mode, table); hr != S_OK)
        return hr;
    const std::string name = fileNameOf(program);
    for (const char* known : kIntegratedPrograms)
        if (equalsIgnoringCase(name, known))
            *integrated = 1;
    return S_OK;
}

// Finds the program, builds its arguments, shows the status lines and starts it. S_OK means that
// the program was started, or the file passed on to openInViewer, not that the file was opened.
// Without showErrors the failures are silent and show only in the result.
HRESULT vyxlaunchcmd_launchFile(const char* path, const DocId* docId, const DmObj* profile, const DmObj* /*tree*/,
                                LONG mode, const ClientToolEntry* table, ClientLib* lib, BOOL showErrors, HWND parent)
{
    const bool show = showErrors != 0;
    const HWND window = ownerOr(parent);
    const std::string file = path ? trimmed(path) : std::string();
    if (file.empty() || !vyxutil_fileDoesFileExist(file.c_str())) {
        sayLaunch(show, window, kFileMissingText, file);
        return E_FAIL;
    }
    char program[kPathSize] = {}, arguments[kArgumentsSize] = {};
    if (vyxlaunchcmd_getApplication(program, arguments, file.c_str(), mode, table) != S_OK || !program[0]) {
        sayLaunch(show, window, kNoProgramText, file);
        return E_FAIL;
    }
    // The profile is read once, and only when a field needs it.
    ObjectRecord read(lib ? libraryType(lib) : vyxLibTypeNone, vyxDmObjTypeDocProfile);
    const std::string argumentText = arguments;
    // Reading needs a document id and a library, and is skipped when the caller brought a profile
    // or the text has no percent sign. If it fails, profile stays null: attribute fields then
    // remain as written, while "filename" is still filled in.
    if (!profile && docId && lib && read && argumentText.find('%') != std::string::npos) {
        CommandRecord cmd(libraryType(lib), 216);
        if (cmd) {
            // The command borrows the record for the read. The release below takes it out of the
            // command's slot before cmd is destroyed, as read still owns it and profile may point
            // to it until the launch is over.
            cmd.get()->pProfile = plat::Slot<DmObj>::adopt(read.get());
            if (vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd.get(), 1, 1, 0, 0, window, lib) == S_OK)
                profile = read.get();
            cmd.get()->pProfile.release();
        }
    }
    const std::vector<std::string> argv = launchArguments(program, argumentText, file, profile);
    // An empty vector means a refused value, as a usable one holds at least the program. The test
    // stands before the viewer branch, so a refusal stops that launch too.
    if (argv.empty()) {
        sayLaunch(show, window, kNotStartedText, program);
        return E_FAIL;
    }
    // Set by the first status call and handed to the later ones; both ways out below close the
    // display through it.
    LONG opened = 0;
    if (show) {
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0,
                                         mode == vyxLaunchModeEdit ? kEditStatusText : kViewStatusText);
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kProgramStatusText,
                                         program);
        if (!argumentText.empty()) {
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0,
                                             kArgumentsStatusText);
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kArgumentsLineText,
                                             argumentText.c_str());
        }
    }
    if (equalsIgnoringCase(fileNameOf(program), kViewerProgram)) {
        // The viewer reports its own failures; the launch counts as done.
        vyxlaunchcmd_openInViewer(file.c_str(), program, argumentText.c_str(), showErrors, table, profile, parent);
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
        return S_OK;
    }
    std::vector<std::string> vector = argv;
    // Outlook gets a fixed form: the /f switch and the last argument, which is the file itself
    // when the table gives no argument text. Other words of the table are dropped.
    if (equalsIgnoringCase(fileNameOf(program), "outlook.exe"))
        vector = {program, "/f", argv.back()};
    const DWORD error = plat::startUserProgram(vector, nullptr);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    if (error != 0) {
        sayLaunch(show, window, kNotStartedText, program);
        return E_FAIL;
    }
    // Let the program come up while the desktop stays responsive.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // This holds the caller for the full two seconds after each started program, so launching a
    // document with several children adds up. Messages are handled about every 50 milliseconds or
    // sooner.
    while (std::chrono::steady_clock::now() < until) {
        vyxutil_utlPeekMessage();
        plat::waitForMessages(50);
    }
    return S_OK;
}

namespace {

// A failed launch of one child does not keep the others from theirs.
void launchEachChild(const utlVyxList& children, LONG mode, BOOL showErrors, const ClientToolEntry* table,
                     ClientLib* lib, HWND parent)
{
    // The list holds whole CpDoc records, so this size must match in the count and in the item
    // access; otherwise the walk would land between records.
    const DWORD count = vyxutil_utlVyxListHeldCount(&children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i)
        vyxlaunchcmd_launchChildren(static_cast<const DmObj*>(vyxutil_utlVyxListItem(&children, i, sizeof(CpDoc))),
                                    mode, showErrors, table, lib, parent);
}

} // namespace

// Works together with launchEachChild, each calling the other, to walk the tree depth first: a
// node's own file is launched before those of its children. The result is S_OK throughout, as
// failures are left to the messages of launchFile.
HRESULT vyxlaunchcmd_launchChildren(const DmObj* node, LONG mode, BOOL showErrors, const ClientToolEntry* table,
                                    ClientLib* lib, HWND parent)
{
    if (!node)
        return S_OK;
    // The node comes in as a DmObj but is read as a CpDoc, so only nodes of such a tree may be
    // passed.
    const auto* link = reinterpret_cast<const CpDoc*>(node);
    // Only children that belong to the document and came down with it.
    const std::string file = fieldText(link->processText, 0, kPathSize);
    // A node that fails this test is not launched itself, but its children are still visited. No
    // profile is passed; launchFile reads it through the child's id if a field asks for one.
    if (link->lCommandId == 1 && (link->lOperation == 1 || link->lOperation == 2) && !file.empty() &&
        vyxutil_fileDoesFileExist(file.c_str()) == 1)
        vyxlaunchcmd_launchFile(file.c_str(), &link->child, nullptr, nullptr, mode, table, lib, showErrors, parent);
    launchEachChild(link->children, mode, showErrors, table, lib, parent);
    return S_OK;
}

// Launches the command's local file first, then the children below the root of its document tree.
// A failed launch or an empty file name does not keep the children back, and S_OK is returned in
// each case, also for a null command.
HRESULT vyxlaunchcmd_launchDocument(DmCmd* cmd, LONG mode, BOOL showErrors, const ClientToolEntry* table,
                                    ClientLib* lib, HWND parent)
{
    if (!cmd)
        return S_OK;
    const UtlWaitCursor wait;
    const std::string file = fieldText(cmd, kDmCmdLocalFile, kPathSize);
    if (!file.empty())
        vyxlaunchcmd_launchFile(file.c_str(), reinterpret_cast<const DocId*>(textAt(cmd, kCmdDocArea)),
                                cmd->pProfile.get(), cmd->pCpDoc.get(), mode, table, lib, showErrors, parent);
    // The walk starts at the children and not at the root, whose file would otherwise be launched
    // in addition to the command's.
    if (const auto* tree = reinterpret_cast<const CpDoc*>(cmd->pCpDoc.get()))
        launchEachChild(tree->children, mode, showErrors, table, lib, parent);
    return S_OK;
}

// Hands the file to a viewer that is already running where possible, and starts one first if
// neither its window nor its integration is there. Without an integration that can be reached, the
// program is started with the file on its command line.
HRESULT vyxlaunchcmd_openInViewer(const char* path, const char* program, const char* arguments, BOOL showErrors,
                                  const ClientToolEntry* /*table*/, const DmObj* profile, HWND parent)
{
    if (!path || !program || !*program)
        return E_FAIL;
    const std::string file = path;
    if (file.size() >= kViewerPathBlock) {
        // Cut short it would name another file.
        plat::tracef(trace(), plat::kTraceError, "The path is too long for the viewer: %s", path);
        return E_FAIL;
    }
    const HWND window = ownerOr(parent);
    std::optional<plat::TopLevelWindow> integration = viewerIntegration();
    if (!vyxutil_appGetAutoVueWindow() && !integration) {
        // The viewer starts in the folder of the file; a path without a folder leaves the start
        // folder open.
        std::string folder = std::filesystem::path(file).parent_path().string();
        if (plat::startUserProgram({program}, folder.empty() ? nullptr : folder.c_str()) != 0) {
            sayLaunch(showErrors != 0, window, kViewerNotStartedText, program);
            return E_FAIL;
        }
        vyxutil_appWaitForAutoVue();
        // The first search came before the viewer was started, so the window has to be looked up
        // again.
        integration = viewerIntegration();
    }
    if (integration && integration->local) {
        // The block is zeroed and the path is shorter than it, as tested above, so the copied
        // bytes are followed by at least one zero. The whole block is sent, whatever the length of
        // the path.
        char block[kViewerPathBlock] = {};
        std::memcpy(block, file.data(), file.size());
        const plat::COPYDATASTRUCT data{kViewerFileData, static_cast<DWORD>(sizeof block), block};
        const auto giveUp = std::chrono::steady_clock::now() + kViewerBusyLimit;
        plat::LRESULT answer = 0;
        // The message goes out at least once and is repeated while the answer is not zero. The
        // loop also ends when the window is gone or the time is up; the last answer is then still
        // not zero and the call fails.
        do {
            answer = plat::sendMessage(integration->handle, plat::WM_COPYDATA, static_cast<WPARAM>(window.id),
                                       reinterpret_cast<LPARAM>(&data));
            vyxutil_utlPeekMessage();
        } while (answer != 0 && plat::isWindow(integration->handle) && std::chrono::steady_clock::now() < giveUp);
        return answer == 0 ? S_OK : E_FAIL;
    }
    // No integration to hand the file to (or one in another program, which
    // this platform's windows cannot send to): the viewer opens the file.
    std::vector<std::string> argv = launchArguments(program, arguments ? arguments : "", file, profile);
    if (argv.empty())
        return E_FAIL;
    // launchArguments adds the file by itself only when the text has no words, so with words it is
    // appended here as the last argument.
    if (argv.size() > 1 && !splitArgumentText(arguments ? arguments : "").empty()) {
        std::error_code error;
        const std::string absolute = std::filesystem::absolute(file, error).string();
        argv.push_back(error ? file : absolute);
    }
    return plat::startUserProgram(argv, nullptr) == 0 ? S_OK : E_FAIL;
}

// Only the library is required. S_OK says that the processing was called, not how it ended, as its
// result is not passed on.
HRESULT vyxlaunchcmd_cmdPluginProduct(DmCmd* /*cmd*/, HWND parent, ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    vyxdmplg_processPluginProduct(kPluginProduct, lib, 1, 1, 1, 0, 1, ownerOr(parent));
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}
