// services/common/dialogs.cpp — QanSCmn: the dialogs that programs pop up
// while they print, dismissed by the keys QanRDlgs.ini names for their
// titles; keys pressed into a window; whether a thread shows a pop-up.
//
// The windows are those of the window model in this process (the print
// engine's own and the helpers it hosts); windows other processes announce
// can be seen but not sent keys.

#include "services/common/vyx3scmn.h"

#include "platform/profile.h"
#include "platform/window.h"
#include "platform/windowlist.h"

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

constexpr const char* kDismissFile = "QanRDlgs.ini";
constexpr const char* kDismissSection = "DismissDialogs";
constexpr std::size_t kTitleSize = 256;
constexpr std::size_t kMostKeys = 16;
// A dialog that does not close on its keys is given up after this long.
constexpr auto kCloseWait = std::chrono::seconds(10);
constexpr auto kCloseStep = std::chrono::milliseconds(20);

constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101;

struct KeyName {
    const char* word;
    int key;
    unsigned scanCode;
};
constexpr KeyName kKeys[] = {{"escape", 0x1B, 0x01}, {"tab", 0x09, 0x0F}, {"return", 0x0D, 0x1C}};

const KeyName* keyNamed(const std::string& word)
{
    for (const KeyName& k : kKeys)
        if (strcasecmp(word.c_str(), k.word) == 0)
            return &k;
    return nullptr;
}

unsigned scanCodeOf(int key)
{
    for (const KeyName& k : kKeys)
        if (k.key == key)
            return k.scanCode;
    return 0;
}

struct DismissEntry {
    std::string title;
    std::vector<int> keys;
};

// "Title, key, key ...": the keys end at the first word that names none.
bool parseEntry(const std::string& value, DismissEntry* entry)
{
    const auto comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    entry->title = value.substr(0, comma).substr(0, kTitleSize - 1);
    std::string words = value.substr(comma + 1);
    for (char& c : words)
        if (c == ',')
            c = ' ';
    std::istringstream in(words);
    for (std::string word; in >> word && entry->keys.size() < kMostKeys;) {
        const KeyName* k = keyNamed(word);
        if (!k)
            break;
        entry->keys.push_back(k->key);
    }
    return !entry->title.empty() && !entry->keys.empty();
}

// Read once per process, at the first dismissal.
const std::vector<DismissEntry>& dismissList()
{
    static std::once_flag once;
    static std::vector<DismissEntry> list;
    std::call_once(once, [] {
        // The section is read once: a file read again for every number
        // would make a long list cost the square of its length.
        const plat::ProfileSection section(kDismissSection, kDismissFile);
        for (int n = 1;; ++n) {
            const std::string* found = section.find("Dialog" + std::to_string(n));
            if (!found)
                break;   // the first missing number ends the list
            // As a value read into a buffer of 1,024: a zero byte ends it.
            const std::string value = std::string(found->c_str()).substr(0, 1023);
            DismissEntry entry;
            if (parseEntry(value, &entry))
                list.push_back(std::move(entry));
        }
    });
    return list;
}

plat::TopLevelWindow localWindow(plat::WindowHandle window)
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.local && w.handle.id == window.id)
            return w;
    return {};
}

} // namespace

BOOL vyx3scmn_closePrintingDialogs()
{
    const std::vector<DismissEntry>& list = dismissList();
    if (list.empty())
        return 0;
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows()) {
        if (!w.local || !w.visible || !w.popup || w.title.empty())
            continue;
        for (const DismissEntry& entry : list) {
            if (strcasecmp(entry.title.c_str(), w.title.c_str()) != 0)
                continue;
            for (int key : entry.keys)
                vyx3scmn_sendDlgKeystroke(w.handle, key);
            // Its thread acts on the keys when it pumps; this one pumps too,
            // for a dialog of its own.
            const auto until = std::chrono::steady_clock::now() + kCloseWait;
            while (plat::isWindow(w.handle) && plat::isWindowVisible(w.handle) &&
                   std::chrono::steady_clock::now() < until) {
                plat::pumpMessages();
                std::this_thread::sleep_for(kCloseStep);
            }
            return 1;
        }
    }
    return 0;
}

void vyx3scmn_sendDlgKeystroke(plat::WindowHandle window, int virtualKey)
{
    const plat::TopLevelWindow target = localWindow(window);
    if (!target.handle.id || !target.visible)
        return;   // no window of this process that could take the key
    const plat::WindowHandle owner = plat::windowFromHandle(window) ? plat::windowFromHandle(window)->owner()
                                                                    : plat::WindowHandle{};
    plat::bringWindowForward(window);
    const LPARAM scan = static_cast<LPARAM>(scanCodeOf(virtualKey)) << 16;
    plat::postMessage(window, kKeyDown, static_cast<WPARAM>(virtualKey), scan | 1);
    plat::postMessage(window, kKeyUp, static_cast<WPARAM>(virtualKey), scan | 0xC0000001);
    if (plat::isWindow(window))
        plat::bringWindowForward(window);
    else if (owner.id)
        plat::bringWindowForward(owner);
}

BOOL vyx3scmn_isAppWindowBusy(std::uint32_t threadId)
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.local && w.threadId == threadId && w.visible && w.popup)
            return 1;
    return 0;
}
