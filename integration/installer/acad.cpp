// integration/installer/acad.cpp — the CAD program's start-up scripts and the
// script that loads the suite's module.

#include "integration/installer/acad.h"
#include "integration/installer/targets.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace integ {

namespace {

namespace fs = std::filesystem;

constexpr int kBackups = 100;
constexpr std::size_t kLineLongest = 511;
constexpr const char* kBeginMarkers[] = {"vyx_begin", "vyxtarrow_begin", "qaninteg_begin"};
constexpr const char* kEndMarkers[] = {"vyx_end", "vyxtarrow_end", "qaninteg_end"};
constexpr const char* kAlwaysDropped[] = {"; vyx quorl's", "(vyxquorl)", "avold", "autovue's", "vyxquorl"};
constexpr const char* kDefunShim[] = {"; The new \"defun-q\" is not available in versions prior to AutoCAD 2000.",
                                      "; If it is not defined, define it to be the same as \"defun\".",
                                      "(if (not (boundp 'defun-q))",
                                      "   (setq defun-q defun qandefunq T)",
                                      "   (setq qandefunq nil)",
                                      ")",
                                      ""};
constexpr const char* kDefunCleanup[] = {"", "; Cleanup", "(if qandefunq", "   (setq defun-q nil qandefunq nil)", ")"};

bool holdsAny(const std::string& line, const auto& texts)
{
    for (const char* t : texts)
        if (line.find(t) != std::string::npos)
            return true;
    return false;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

int parenthesesOf(const std::string& line)
{
    int n = 0;
    for (char c : line)
        n += c == '(' ? 1 : c == ')' ? -1 : 0;
    return n;
}

// The first free numbered backup name beside the script; empty when all are taken.
fs::path freeBackup(const fs::path& script)
{
    for (int i = 0; i < kBackups; ++i) {
        char extension[8];
        std::snprintf(extension, sizeof extension, i < 10 ? ".00%d" : ".0%d", i);
        fs::path candidate = script;
        candidate.replace_extension(extension);
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec)
            return candidate;
    }
    return {};
}

// A temporary file of a name of its own beside the script, so that the
// cleaned text replaces the script by one rename.
fs::path temporaryBeside(const fs::path& script)
{
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = script;
        candidate += ".clean-" + std::to_string(seed());
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec)
            return candidate;
    }
    return {};
}

class Cleaner {
public:
    Cleaner(StartScript rules, std::ostream& out) : rules_(rules), out_(out) {}

    void line(const std::string& text)
    {
        const std::string low = lowerCase(text);
        if (rewriting_) {
            write(text);
            depth_ += parenthesesOf(text);
            if (depth_ <= 0)
                endRewrite();
            return;
        }
        if (rules_ == StartScript::Acad && !acadLine(text, low))
            return;
        if (rules_ == StartScript::AcadDoc && !markerLine(low))
            return;
        if (dropping_)
            return;
        const bool empty = blank(text);
        if (!(empty && lastEmpty_))
            write(text);
        lastEmpty_ = empty;
    }

private:
    // False when the line is done with (dropped or rewritten).
    bool markerLine(const std::string& low)
    {
        if (holdsAny(low, kBeginMarkers)) {
            dropping_ = true;
            return false;
        }
        if (holdsAny(low, kEndMarkers)) {
            dropping_ = false;
            return false;
        }
        return true;
    }
    bool acadLine(const std::string& text, const std::string& low)
    {
        if (low.find(";========") != std::string::npos) {
            framed_ = !framed_;
            dropping_ = framed_;
            return false;
        }
        if (low.find("autovue integration") != std::string::npos) {
            dropping_ = true;
            return false;
        }
        if (low.find("(load \"") != std::string::npos && low.find("av.lsp") != std::string::npos) {
            dropping_ = false;
            return false;
        }
        if (!markerLine(low) || holdsAny(low, kAlwaysDropped))
            return false;
        if (!dropping_ && low.find("defun ") != std::string::npos && low.find("s::startup") != std::string::npos) {
            startRewrite(text, low);
            return false;
        }
        return true;
    }
    // The start-up definition becomes a "defun-q" one, up to where its
    // parentheses balance.
    void startRewrite(const std::string& text, const std::string& low)
    {
        for (const char* l : kDefunShim)
            write(l);
        std::string changed = text;
        changed.replace(low.find("defun "), 6, "defun-q ");
        write(changed);
        depth_ = parenthesesOf(changed);
        rewriting_ = true;
        if (depth_ <= 0)
            endRewrite();
    }
    void endRewrite()
    {
        rewriting_ = false;
        for (const char* l : kDefunCleanup)
            write(l);
        lastEmpty_ = false;
    }
    void write(std::string_view text) { out_ << text << '\n'; }

    StartScript rules_;
    std::ostream& out_;
    bool dropping_ = false, framed_ = false, lastEmpty_ = false, rewriting_ = false;
    int depth_ = 0;
};

// "QanInteg.lsp": its comments and loader function up to the first
// module's line, between the two, and after the second up to the start-up
// hook (the definition shim goes before the hook).
constexpr const char* kHeader[] = {
    ";=========================================================================",
    "; File:        QanInteg.lsp",
    ";",
    "; NOTE:        Deleting the comments (lines starting with ;) from this",
    ";              file will reduce the time required to load this file.",
    ";",
    "; Description: This file redefines the generic AutoCAD new, open, end and",
    ";              quit commands to use the Tq5 Corvane Integration functions.",
    ";",
    ";              Please refer to the Tq5 Corvane User's Guide for more",
    ";              information about the available integration functions.",
    ";",
    "; Version:     Supports AutoCAD 2000 and later.",
    ";",
    ";=========================================================================",
    "",
    ";=========================================================================",
    ";",
    "; Modify the paths below as required",
    ";",
    "; NOTE: Paths must use '/' or '\\\\':",
    ";",
    ";          \"C:/Program Files/ORV/Tq5Corvane/qanac2k.arx\"",
    ";",
    ";       or:",
    ";",
    ";          \"C:\\\\Program Files\\\\ORV\\\\Tq5Corvane\\\\qanac2k.arx\"",
    ";",
    ";=========================================================================",
    "",
    "(defun qaninteg ( / vOldError vCEcho vVersion)",
    "",
    "   ; Define error handler.",
    "   (defun qaninteg_Error (vString)",
    "      (if (/= vString \"Function cancelled.\")",
    "         (princ (strcat \"\\nERROR: \" vString))",
    "      )",
    "",
    "      (if vOldError",
    "         (setq *error* vOldError))",
    "",
    "      (princ)",
    "   )",
    "",
    "   (setq vOldError  *error*)",
    "   (setq *error* qaninteg_Error)",
    "",
    "   ; Turn off cmdecho",
    "   (setq vCEcho (getvar \"CMDECHO\"))",
    "",
    "",
    "   (setvar \"CMDECHO\" 0)",
    "",
    "   (setq vVersion (getvar \"ACADVER\"))",
    "",
    "   (if (wcmatch vVersion \"16*\")",
};
constexpr const char* kBetween[] = {
    "      (if (wcmatch vVersion \"15*\")",
};
constexpr const char* kAfter[] = {
    "          (princ \"\\nERROR: Tq5 Corvane supports AutoCAD 2000 - 2004.\\nIntegration not loaded.\")",
    "      )",
    "   )",
    "",
    "   (setvar \"CMDECHO\" vCEcho)",
    "",
    "   ; reset error function",
    "   (setq *error* vOldError)",
    "",
    "   ; free memory",
    "   (setq qanintg nil)",
    "",
    "   (princ)",
    ")",
    "",
};
constexpr const char* kStartupHook[] = {
    "(defun-q qaninit ( )",
    "   ; load qaninteg Function",
    "   (qaninteg)",
    "",
    "   ; If AutoVue's AutoCAD redline integration is loaded, be sure to set",
    "   ; AutoVue's 'avOld...' variables to our redirected commands.",
    "   (if (boundp 'c:avmarkups)",
    "      (progn",
    "         (setq avOldNew  c:new)",
    "         (setq avOldOpen c:open)",
    "         (setq avOldEnd  c:end)",
    "         (setq avOldQuit c:quit)",
    "      )",
    "   )",
    "",
    "   ; Free memory",
    "   (setq qaninteg  nil)",
    "   (setq qaninit  nil)",
    "   (setq S::STARTUP  nil)",
    "",
    "   (princ)",
    ")",
    "",
    "; Append startup function to any existing startup functions.",
    "(setq s::startup (append s::startup qaninit))",
    "",
    "; Cleanup",
    "(if qandefunq",
    "   (setq defun-q nil qandefunq nil)",
    ")",
    "",
    "; AutoVue Integration",
    ";",
    "; If you wish to use the AutoVue integration commands 'AUTOVUE' (launches AutoVue",
    "; with currently loaded AutoCAD file) or 'AVLOAD' (loads last file viewed by",
    "; AutoVue into AutoCAD) uncomment the following '(load ...)' line and correct",
    "; the path to match your installation. Follow the integration instructions in",
    "; '...\\av\\integrat\\acad\\readme.wri'. AutoVue integration will automatically",
    "; load when you start AutoCAD. Do not load 'AV.LSP' by entering",
    "; '(load \"av.lsp\")' at the AutoCAD command prompt. This will interfere with",
    "; Tq5 Corvane's integration.",
    ";",
    "; The AutoVue integration markup commands (\"AVMARKUP\", \"DELMARKUPS\") assume",
    "; that the redline files are in an \"AVRED\" subdirectory. Since Tq5 Corvane copies",
    "; the redline files to the same directory as the viewed document, the AutoVue",
    "; commands will not see the redlines.",
    ";",
    "; Tq5 Corvane's integration with AutoCAD R14 (and later versions) includes custom",
    "; versions of these commands that provide the same functionality: \"QANMARKUPS\"",
    "; and \"QANDELMARKUPS\".",
    ";",
    ";(load \"c:/program files/av/integrat/acad/av.lsp\")",
    "",
    "(princ)",
    "",
};

constexpr const char* kArxload = "arxload \"";
constexpr const char* kArxError = "\" \"\\nERROR: Unable to load Tq5 Corvane AutoCAD integration.\")";

// A LISP string holds the path with "/" for each run of backslashes.
std::string lispPath(const std::string& path)
{
    std::string out;
    for (char c : path)
        if (c != '\\')
            out += c;
        else if (out.empty() || out.back() != '/')
            out += '/';
    return out;
}

} // namespace

void cleanStartScriptLines(std::istream& in, std::ostream& out, StartScript rules)
{
    Cleaner cleaner(rules, out);
    for (std::string line; in && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kLineLongest)
            line.resize(kLineLongest);
        cleaner.line(line);
    }
}

bool cleanStartScript(const fs::path& script, StartScript rules)
{
    const fs::path backup = freeBackup(script);
    std::error_code ec;
    if (backup.empty())
        return false;
    fs::rename(script, backup, ec);
    if (ec || !fs::exists(backup))
        return false;
    const fs::path temporary = temporaryBeside(script);
    bool written = false;
    if (!temporary.empty()) {
        std::ifstream in(backup, std::ios::binary);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        cleanStartScriptLines(in, out, rules);
        out.close();
        written = static_cast<bool>(out);
    }
    if (written) {
        fs::rename(temporary, script, ec);
        written = !ec;
    }
    if (!written) {
        // The script is given back as it was.
        fs::remove(temporary, ec);
        fs::copy_file(backup, script, fs::copy_options::overwrite_existing, ec);
    }
    return written;
}

bool appendLoaderBlock(const fs::path& script, StartScript rules)
{
    std::ofstream out(script, std::ios::binary | std::ios::app);
    out << ";QANINTEG_BEGIN\n"
        << (rules == StartScript::Acad ? "(if (< (atof (getvar \"ACADVER\")) 15)\n"
                                       : "(if (>= (atof (getvar \"ACADVER\")) 15)\n")
        << "   (princ (load \"QanInteg.lsp\" \"\\nError: QanInteg.lsp not loaded!\"))\n"
           ")\n"
           ";QANINTEG_END\n"
           "\n";
    out.close();
    return static_cast<bool>(out);
}

bool writeLoaderScript(const std::filesystem::path& file, const std::string& suiteFolder)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::string suite = lispPath(suiteFolder);
    for (const char* line : kHeader)
        out << line << '\n';
    out << "      (" << kArxload << suite << "QanAc2K4.arx" << kArxError << '\n';
    for (const char* line : kBetween)
        out << line << '\n';
    out << "          (" << kArxload << suite << "QanAc2K.arx" << kArxError << '\n';
    for (const char* line : kAfter)
        out << line << '\n';
    for (const char* line : kDefunShim)
        out << line << '\n';
    for (const char* line : kStartupHook)
        out << line << '\n';
    out.close();
    return static_cast<bool>(out);
}

} // namespace integ
