// viewer/engines/manager/filetypes.cpp — the open-file filter of all engines
// and the dialog in which the user picks file types from it.

#include "platform/association.h"
#include "platform/file.h"
#include "platform/messagebox.h"
#include "platform/window.h"
#include "platform/workfolder.h"
#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace qzimg {

namespace {

constexpr UINT kFileTypesTemplate = 2003;
constexpr int kTypeList = 1205;
constexpr unsigned kNothingChosen = 20016;
constexpr unsigned kOutOfMemoryText = 204;

std::string trimmed(std::string_view s)
{
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    const std::size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

struct FilterPair {
    std::string description;
    std::string pattern;
};

// The pairs of a filter text, up to its closing "||".
std::vector<FilterPair> filterPairs(std::string_view text)
{
    std::vector<FilterPair> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t bar = text.find('|', at);
        if (bar == std::string_view::npos || bar == at)
            break;   // the closing "||", or a text that does not end as a filter
        const std::size_t next = text.find('|', bar + 1);
        if (next == std::string_view::npos)
            break;
        pairs.push_back({std::string(text.substr(at, bar - at)), std::string(text.substr(bar + 1, next - bar - 1))});
        at = next + 1;
    }
    return pairs;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

} // namespace

std::intptr_t mergeFilters(CqzImgServer* server, char* buffer, std::uint32_t size)
{
    if (size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t used = 0;
    bool complete = true;
    std::vector<std::string> taken;
    const std::size_t count = server->engines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const std::size_t room = size - used;
        plat::Slot<char> slot = plat::Slot<char>::adopt(buffer + used);
        QzTextRecord record{static_cast<std::uint32_t>(room), slot.id()};
        const std::int32_t answered = server->engines[i]->get(kEngGetFilter, 0, &record);
        slot.release();
        std::string part(buffer + used, strnlen(buffer + used, room));
        buffer[used] = '\0';
        if (!answered || part.empty()) {
            complete = false;
            if (last && used >= 2 && buffer[used - 1] == ' ' && buffer[used - 2] == '|')
                buffer[used - 1] = '|';
            continue;
        }
        if (room - std::min(room, part.size()) < 2) {
            // No room left after this part: the text ends with the previous one.
            complete = false;
            if (used >= 2 && buffer[used - 1] == ' ' && buffer[used - 2] == '|')
                buffer[used - 1] = '|';
            break;
        }
        std::string kept;
        for (const FilterPair& pair : filterPairs(part)) {
            const std::string pattern = trimmed(pair.pattern);
            if (std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return equalIgnoringCase(t, pattern); }))
                continue;
            taken.push_back(pattern);
            kept += pair.description + "|" + pair.pattern + "|";
        }
        if (kept.empty())
            continue;
        kept += last ? "|" : " ";
        std::memcpy(buffer + used, kept.data(), kept.size());
        used += kept.size();
        buffer[used] = '\0';
    }
    if (used >= 2 && buffer[used - 1] == ' ' && buffer[used - 2] == '|')
        buffer[used - 1] = '|';
    return used > 0 && complete ? 1 : 0;
}

namespace {

const plat::DialogTemplate& fileTypesTemplate()
{
    static const plat::DialogTemplate t{
        kFileTypesTemplate, "File Types", {
            {2004, plat::ControlKind::kStatic, "Choose the file types:", 0, 2004},
            {kTypeList, plat::ControlKind::kListBox, {}, plat::style::kMultiSelect},
            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton, 2005},
            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel", 0, 2006},
        }, 2003};
    return t;
}

bool isHiddenExtension(const std::string& ext)
{
    static const char* const kPrograms[] = {"EXE", "COM", "BAT", "PIF"};
    return std::any_of(std::begin(kPrograms), std::end(kPrograms),
                       [&](const char* p) { return strcasecmp(p, ext.c_str()) == 0; });
}

// Whether the system knows a program for files of the extension: an empty
// probe file of that extension, made under a fresh name in a folder of this
// process only, is asked about and removed again.
bool hasAssociatedProgram(const std::string& ext, bool* probed)
{
    *probed = false;
    if (!plat::isPlainFileName("iii." + ext))
        return false;
    std::string folder;
    if (plat::createWorkingFolder(plat::workingFolderRoot(), &folder) != 0)
        return false;
    std::string name = folder + "iiiXXXXXX." + ext;
    bool known = false;
    const int fd = mkstemps(name.data(), static_cast<int>(ext.size() + 1));
    if (fd >= 0) {
        close(fd);
        *probed = true;
        std::string program;
        known = plat::findExecutable(name, &program) == 0 && !program.empty();
        plat::deleteFile(name);
    }
    plat::recycleWorkingFolder(folder);
    return known;
}

class CFileTypesDlg : public plat::Dialog {
public:
    CFileTypesDlg(char* buffer, std::uint32_t size, bool extensionsOnly, bool centre)
        : Dialog(fileTypesTemplate(), languageLibrary()), buffer_(buffer), size_(size),
          extensionsOnly_(extensionsOnly), centre_(centre)
    {
    }

protected:
    bool onInitDialog() override
    {
        plat::Control* list = control(kTypeList);
        const std::string text = buffer_ ? std::string(buffer_, strnlen(buffer_, size_)) : std::string();
        const std::size_t closing = text.find("||");
        if (list && closing != std::string::npos && closing + 2 == text.size()) {
            for (const FilterPair& pair : filterPairs(text)) {
                std::string description = pair.description;
                description.erase(description.find_last_not_of(' ') + 1);
                const std::string pattern = pair.pattern.substr(std::min(pair.pattern.find_first_not_of(' '), pair.pattern.size()));
                std::string ext = pattern.size() > 2 ? pattern.substr(2) : std::string();
                ext.erase(ext.find_last_not_of(' ') + 1);
                if (ext.find('*') != std::string::npos || isHiddenExtension(ext))
                    continue;
                const int at = list->addItem(description + "\t" + pattern);
                bool probed = false;
                if (!hasAssociatedProgram(ext, &probed) && probed)
                    list->setItemSelected(at, true);
            }
        }
        if (centre_) {
            centerOn(owner());
            plat::Rect r = rect();
            r.x = (r.x + 4) / 8 * 8;
            move(r);
        }
        return true;
    }

    void onOK() override
    {
        plat::Control* list = control(kTypeList);
        const std::vector<int> chosen = list ? list->selectedItems() : std::vector<int>{};
        if (chosen.empty()) {
            plat::messageBox(handle(), rs(kNothingChosen), title(), plat::MB_OK | plat::MB_ICONWARNING);
            return;
        }
        std::string out;
        try {
            for (int index : chosen) {
                const std::string line = list->itemText(index);
                const std::size_t tab = line.find('\t');
                if (!out.empty())
                    out += '|';
                if (extensionsOnly_) {
                    const std::string pattern = tab == std::string::npos ? line : line.substr(tab + 1);
                    out += pattern.size() > 2 ? pattern.substr(2) : std::string();
                } else {
                    std::string pair = line;
                    if (tab != std::string::npos)
                        pair[tab] = '|';
                    out += pair;
                }
            }
            if (extensionsOnly_)
                std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
            else
                out += "||";
        } catch (const std::bad_alloc&) {
            plat::messageBox(handle(), rs(kOutOfMemoryText), title(), plat::MB_OK | plat::MB_ICONWARNING);
            return;
        }
        if (buffer_ && size_ > 0) {
            const std::size_t n = std::min<std::size_t>(out.size(), size_ - 1);
            std::memcpy(buffer_, out.data(), n);
            buffer_[n] = '\0';
        }
        endDialog(plat::IDOK);
    }

private:
    char* buffer_;
    std::uint32_t size_;
    bool extensionsOnly_;
    bool centre_;
};

} // namespace

int runFileTypesDialog(char* buffer, std::uint32_t size, bool extensionsOnly, bool centre, std::uint32_t parent)
{
    if (!languageLibrary())
        return -1;
    CFileTypesDlg dialog(buffer, size, extensionsOnly, centre);
    return dialog.doModal(plat::WindowHandle{parent});
}

} // namespace qzimg
