// integration/installer/acad.cpp — the CAD program's start-up scripts.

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
    Cleaner(StartScript rules, std::ofstream& out) : rules_(rules), out_(out) {}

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
    std::ofstream& out_;
    bool dropping_ = false, framed_ = false, lastEmpty_ = false, rewriting_ = false;
    int depth_ = 0;
};

} // namespace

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
        Cleaner cleaner(rules, out);
        for (std::string line; in && std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > kLineLongest)
                line.resize(kLineLongest);
            cleaner.line(line);
        }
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

} // namespace integ
