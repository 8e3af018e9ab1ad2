// platform/headless.cpp — the headless view: responders, records, drivers.

#include "platform/headless.h"

#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace plat {
namespace {

// Stands in for the screen and the user: window code calls the view, which looks up a scripted
// answer, runs it and records what was shown. One process-wide Script, guarded by its lock, holds
// both the answers and the records. HeadlessUi fills in the answers and copies the records out,
// and HeadlessView consumes and appends. For a modal dialog, runModal hands the responder a
// DialogDriver, whose actions go through UserInput, with each refusal added to the failures.
// Responders run with the lock released, because they may open further windows that need it.
struct Script {
    // Not recursive: a function that takes it must not be called by code already holding it, and
    // addFailure, addRecord and recorded all take it.
    std::mutex lock;
    std::map<UINT, DialogResponder> dialogs;
    // One queue per template id. A queue that has been used up stays in the map empty, so a lookup
    // has to test for emptiness as well as presence.
    std::map<UINT, std::deque<DialogResponder>> dialogsOnce;
    MessageBoxResponder boxes;
    std::deque<MessageBoxResponder> boxesOnce;
    MenuResponder menus;
    std::deque<MenuResponder> menusOnce;

    // Grows while a responder runs, so code that returns to an entry later keeps its index; a
    // reference could dangle after a reallocation.
    std::vector<SeenWindow> seenWindows;
    std::vector<SeenMessageBox> seenBoxes;
    std::vector<SeenMenu> seenMenus;
    std::vector<std::string> failures;
    std::set<std::uint32_t> shownModeless;   // modeless windows recorded since they were shown
    std::vector<CursorHandle> cursors;
    std::vector<WindowHandle> captures;
    std::vector<WindowHandle> paints;
    // Without a value until text is put there, which keeps an untouched clipboard apart from one
    // holding an empty string.
    std::optional<std::string> clipboard;
    int beeps = 0;

    // The caller holds the lock. Members are cleared one by one because the mutex cannot be
    // assigned, so a new member needs its own line here or it carries over into the next
    // HeadlessUi.
    void reset()
    {
        dialogs.clear();
        dialogsOnce.clear();
        boxes = nullptr;
        boxesOnce.clear();
        menus = nullptr;
        menusOnce.clear();
        seenWindows.clear();
        seenBoxes.clear();
        seenMenus.clear();
        failures.clear();
        shownModeless.clear();
        cursors.clear();
        captures.clear();
        paints.clear();
        clipboard.reset();
        beeps = 0;
    }
};

Script& script()
{
    // Allocated and never deleted, so windows destroyed during static destruction at exit can
    // still reach it.
    static Script* s = new Script;   // lives as long as the process
    return *s;
}

// Adds to one record of the script under its lock.
template <class T>
void addRecord(std::vector<T> Script::*field, T value) noexcept
{
    // The callers are noexcept notifications from the window code, where an escaping exception
    // would terminate the process.
    try {
        Script& s = script();
        std::lock_guard guard(s.lock);
        (s.*field).push_back(std::move(value));
    } catch (...) {
        // Only the record is lost.
    }
}

// A copy of one record of the script, taken under its lock.
template <class T>
T recorded(T Script::*field)
{
    // The return value is copied before the guard is destroyed, so the caller gets a consistent
    // copy it can read without the lock.
    Script& s = script();
    std::lock_guard guard(s.lock);
    return s.*field;
}

// Takes the script's lock, so callers must have released it. The line goes to stderr first, and is
// therefore printed even if storing it throws.
void addFailure(std::string text)
{
    std::fprintf(stderr, "headless view: %s\n", text.c_str());
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.failures.push_back(std::move(text));
}

// Call with the lock held. The responder is handed out by value so that the caller can release the
// lock before running it. A one-time answer is moved out and gone; the standing one is copied and
// stays. The result is empty when neither was registered.
template <class Responder>
Responder takeResponder(std::deque<Responder>& once, const Responder& standing)
{
    if (!once.empty()) {
        Responder r = std::move(once.front());
        once.pop_front();
        return r;
    }
    return standing;
}

// Lists each item before its children; parent 0 stands for the top level. Parts holding Bolts and
// Nuts, followed by Tools, gives Parts, Bolts, Nuts, Tools. The depth of an item is not kept.
void collectTree(const Control& tree, TreeItem parent, std::vector<std::string>& out)
{
    for (TreeItem item : tree.treeChildren(parent)) {
        out.push_back(tree.treeItemText(item));
        collectTree(tree, item, out);
    }
}

// Copies values only, so the record stays readable after the window is gone. Callers hold the
// script's lock meanwhile, so nothing called from here may take it.
SeenWindow snapshot(const Window& w, bool modal)
{
    SeenWindow seen;
    seen.templateId = w.templateId();
    seen.handle = w.handle();
    seen.caption = w.title();
    seen.modal = modal;
    for (int i = 0; i < w.controlCount(); ++i) {
        const Control& c = w.controlAt(i);
        SeenControl sc;
        sc.id = c.id();
        sc.kind = c.kind();
        sc.text = c.text();
        sc.enabled = c.isEnabled();
        sc.visible = c.isVisible();
        sc.checked = c.checked();
        // For a tree the selection keeps its default of -1, since the index of a flat list does
        // not apply.
        if (c.kind() == ControlKind::kTree) {
            collectTree(c, 0, sc.items);
        } else {
            for (int k = 0; k < c.itemCount(); ++k)
                sc.items.push_back(c.itemText(k));
            sc.selection = c.selection();
        }
        // These kinds show a number, so their value replaces the text read above: a spin control
        // at 12 is recorded as "12".
        if (c.kind() == ControlKind::kSpin || c.kind() == ControlKind::kProgress)
            sc.text = std::to_string(c.value());
        seen.controls.push_back(std::move(sc));
    }
    return seen;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

// --- Records

const SeenControl* SeenWindow::control(int id) const noexcept
{
    // With duplicate ids the first control wins. The pointer leads into this record's own vector,
    // so it must not outlive the record, for example when taken from a temporary returned by
    // lastWindow.
    for (const SeenControl& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::string SeenWindow::text(int id) const
{
    const SeenControl* c = control(id);
    return c ? c->text : std::string();
}

// --- The view

HeadlessView& headlessView() noexcept
{
    // Never deleted, for the same reason as the script: the window code may still hold this view
    // while the process exits.
    static HeadlessView* view = new HeadlessView;
    return *view;
}

// Nothing is recorded yet; a modeless window enters the record when windowChanged first finds it
// visible.
void HeadlessView::windowCreated(Window&) noexcept {}

void HeadlessView::windowDestroyed(Window& window) noexcept
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    // Forgets the id, so that a later window given the same one would be recorded as new.
    s.shownModeless.erase(window.handle().id);
}

// Called for any change, so the set of shown ids decides whether this one is a first showing.
// Show, change, hide, show yields two records: the change finds the id already present, and hiding
// removes it.
void HeadlessView::windowChanged(Window& window) noexcept
{
    try {
        if (const auto* dialog = dynamic_cast<const Dialog*>(&window); dialog && dialog->isModal())
            return;   // runModal records it
        Script& s = script();
        std::lock_guard guard(s.lock);
        const std::uint32_t id = window.handle().id;
        if (!window.isVisible()) {
            // Hiding ends the showing, so the next time the window becomes visible it is recorded
            // again.
            s.shownModeless.erase(id);
        } else if (s.shownModeless.insert(id).second) {
            s.seenWindows.push_back(snapshot(window, false));
        }
    } catch (...) {
        // Only the record is lost.
    }
}

// Ignored on purpose of the record: a modeless window is kept as it looked when first shown, and a
// driver reads the live controls.
void HeadlessView::controlChanged(Window&, Control&) noexcept {}

// Returns true only when the dialog has been ended by the time its responder is finished. Work
// falls into three stages: choose the responder and record the dialog under the lock, run the
// responder without it, then lock again to store the outcome.
bool HeadlessView::runModal(Dialog& dialog) noexcept
{
    try {
        Script& s = script();
        DialogResponder responder;
        std::size_t record;
        {
            std::lock_guard guard(s.lock);
            auto once = s.dialogsOnce.find(dialog.templateId());
            auto standing = s.dialogs.find(dialog.templateId());
            // One-time answers come first. Once their queue is empty the standing answer takes
            // over; with neither, the responder stays empty and the dialog counts as unanswered.
            if (once != s.dialogsOnce.end() && !once->second.empty()) {
                responder = std::move(once->second.front());
                once->second.pop_front();
            } else if (standing != s.dialogs.end()) {
                responder = standing->second;
            }
            // Recorded before the responder runs, so that dialogs it opens
            // follow it in the record.
            record = s.seenWindows.size();
            s.seenWindows.push_back(snapshot(dialog, true));
        }
        // Built before the responder runs, so failures name the dialog by the title it was shown
        // with even if the responder changes it.
        const std::string name = "dialog " + std::to_string(dialog.templateId()) + " (" + quoted(dialog.title()) + ")";
        if (!responder) {
            addFailure("nobody answers " + name);
            return false;
        }
        DialogDriver driver(dialog);
        try {
            // Runs unlocked: it may open another dialog, which enters runModal again on this
            // thread and would deadlock on a held lock.
            responder(driver);
        } catch (const std::exception& e) {
            addFailure("the responder of " + name + " threw: " + e.what());
        } catch (...) {
            addFailure("the responder of " + name + " threw");
        }
        // Asked even after an exception: a responder that ended the dialog and then threw leaves a
        // failure in the list, yet the dialog still has its result.
        if (!dialog.isEnded()) {
            addFailure(name + " is still open after its responder returned");
            return false;
        }
        std::lock_guard guard(s.lock);
        // The index can be out of range if the records were cleared while the responder ran.
        // Otherwise it still points at this dialog: an outer dialog at 0 stays there while one
        // opened by its responder is added at 1.
        if (record < s.seenWindows.size()) {
            s.seenWindows[record].answered = true;
            s.seenWindows[record].result = dialog.result();
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Returns the chosen button, or 0 when there is no valid answer. Unlike a dialog, a box is
// recorded after its responder returns, so boxes opened from inside that responder come before it
// in the record.
int HeadlessView::messageBox(const MessageBoxRequest& request) noexcept
{
    try {
        Script& s = script();
        SeenMessageBox seen;
        seen.owner = request.owner;
        seen.caption = request.caption;
        seen.text = request.text;
        seen.type = request.type;
        MessageBoxResponder responder;
        {
            std::lock_guard guard(s.lock);
            responder = takeResponder(s.boxesOnce, s.boxes);
        }
        const std::string name = "the message box " + quoted(request.caption) + ": " + quoted(request.text);
        if (!responder) {
            addFailure("nobody answers " + name);
        } else {
            int answer = 0;
            try {
                answer = responder(seen);
            } catch (...) {
                addFailure("the responder of " + name + " threw");
            }
            // Only a button that the box's type offers is accepted. IDYES for a box with just an
            // OK button adds a failure, and the box returns 0 with answered left false.
            const std::vector<int> buttons = messageBoxButtons(request.type);
            if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) {
                seen.answer = answer;
                seen.answered = true;
            } else {
                addFailure(name + " was answered " + std::to_string(answer) + ", a button it does not have");
            }
        }
        std::lock_guard guard(s.lock);
        s.seenBoxes.push_back(seen);
        return seen.answer;
    } catch (...) {
        return 0;
    }
}

// Returns the chosen command id, or 0 for a dismissed menu. A request without a menu is dropped
// with neither a record nor a failure.
UINT HeadlessView::popupMenu(const PopupMenuRequest& request) noexcept
{
    try {
        if (!request.menu)
            return 0;
        Script& s = script();
        SeenMenu seen;
        seen.owner = request.owner;
        seen.x = request.x;
        seen.y = request.y;
        for (int i = 0; i < request.menu->count(); ++i) {
            const Menu::Item& item = request.menu->item(i);
            // Separators keep their place as "-", so positions in the record match those in the
            // menu.
            seen.items.push_back(item.isSeparator() ? std::string("-") : item.text);
        }
        MenuResponder responder;
        {
            std::lock_guard guard(s.lock);
            responder = takeResponder(s.menusOnce, s.menus);
        }
        if (!responder) {
            addFailure("nobody answers a pop-up menu of " + std::to_string(seen.items.size()) + " items");
        } else {
            UINT chosen = 0;
            try {
                chosen = responder(*request.menu);
            } catch (...) {
                addFailure("the responder of a pop-up menu threw");
            }
            const Menu::Item* item = chosen ? request.menu->find(chosen) : nullptr;
            // A choice of 0 passes, since a user may dismiss a menu. Any other id must exist in
            // the menu and be enabled, or the menu returns 0 and a failure tells which of the two
            // was wrong.
            if (chosen != 0 && (!item || !item->isEnabled())) {
                addFailure("a pop-up menu was answered " + std::to_string(chosen) +
                           (item ? ", a disabled command" : ", a command it does not have"));
            } else {
                seen.chosen = chosen;
                seen.answered = true;
            }
        }
        std::lock_guard guard(s.lock);
        s.seenMenus.push_back(seen);
        return seen.chosen;
    } catch (...) {
        return 0;
    }
}

// --- Driver

bool DialogDriver::check(bool ok) noexcept
{
    if (!ok) {
        try {
            addFailure(input_.error());
        } catch (...) {
        }
    }
    return ok;
}

std::string DialogDriver::text(int id) const
{
    const Control* c = window_.control(id);
    return c ? c->text() : std::string();
}

int DialogDriver::checked(int id) const noexcept
{
    return window_.isChecked(id);
}

bool DialogDriver::enabled(int id) const noexcept
{
    const Control* c = window_.control(id);
    return c && c->isEnabled();
}

bool DialogDriver::visible(int id) const noexcept
{
    const Control* c = window_.control(id);
    return c && c->isVisible();
}

std::vector<std::string> DialogDriver::items(int id) const
{
    // A missing control gives an empty list, the same as a control without items.
    std::vector<std::string> out;
    const Control* c = window_.control(id);
    if (!c)
        return out;
    if (c->kind() == ControlKind::kTree) {
        collectTree(*c, 0, out);
        return out;
    }
    for (int i = 0; i < c->itemCount(); ++i)
        out.push_back(c->itemText(i));
    return out;
}

int DialogDriver::selection(int id) const noexcept
{
    const Control* c = window_.control(id);
    return c ? c->selection() : -1;
}

// Descends one level per name, starting from 0, the top level: for Parts, Bolts it finds Parts
// among the top items, then Bolts among the children of Parts. Names must match exactly, including
// case.
TreeItem DialogDriver::treeItem(int id, const std::vector<std::string>& path) const noexcept
{
    const Control* c = window_.control(id);
    if (!c || c->kind() != ControlKind::kTree || path.empty())
        return 0;
    TreeItem at = 0;
    for (const std::string& name : path) {
        TreeItem found = 0;
        for (TreeItem child : c->treeChildren(at)) {
            // The first sibling with the name is taken and the search does not come back to try
            // another, so a path through a later twin is not found.
            if (c->treeItemText(child) == name) {
                found = child;
                break;
            }
        }
        if (found == 0)
            return 0;
        at = found;
    }
    return at;
}

bool DialogDriver::type(int id, std::string_view text) noexcept { return check(input_.type(id, text)); }
bool DialogDriver::press(int id) noexcept { return check(input_.click(id)); }

// Clicks as a user would, reading the state again before each click. A box with a third,
// indeterminate state may need more than one click to arrive, hence the loop. That third state
// counts as not checked, so asking for off accepts it.
bool DialogDriver::setCheck(int id, bool on) noexcept
{
    for (int clicks = 0; clicks < 3; ++clicks) {
        if ((window_.isChecked(id) == BST_CHECKED) == on)
            return true;
        if (!press(id))
            return false;
    }
    return check((window_.isChecked(id) == BST_CHECKED) == on);
}

bool DialogDriver::select(int id, int index) noexcept { return check(input_.select(id, index)); }

bool DialogDriver::selectText(int id, std::string_view text) noexcept
{
    const Control* c = window_.control(id);
    // A missing control and a missing text both end as -1 and share the failure below.
    const int index = c ? c->findItemText(text) : -1;
    if (index < 0) {
        try {
            // Recorded directly rather than through check, because input_ was never asked and has
            // no reason to offer for this.
            addFailure("dialog " + std::to_string(window_.templateId()) + ": control " + std::to_string(id) +
                       " has no item \"" + std::string(text) + "\"");
        } catch (...) {
        }
        return false;
    }
    return select(id, index);
}

bool DialogDriver::selectItems(int id, const std::vector<int>& indexes) noexcept
{
    return check(input_.selectItems(id, indexes));
}
bool DialogDriver::selectTreeItem(int id, TreeItem item, ControlEvent::Cause cause) noexcept
{
    return check(input_.selectTreeItem(id, item, cause));
}
bool DialogDriver::pressKey(int virtualKey, DWORD modifiers) noexcept
{
    return check(input_.pressKey(virtualKey, modifiers));
}
bool DialogDriver::stepSpin(int id, int steps) noexcept { return check(input_.stepSpin(id, steps)); }
bool DialogDriver::dragTreeItem(int id, TreeItem item, TreeItem target) noexcept
{
    // The steps stop at the first refusal, so a drag that could not begin is never moved or
    // dropped, and the whole gesture adds at most one failure.
    return check(input_.beginTreeDrag(id, item) && input_.dragTreeItemOver(id, target) &&
                 input_.dropTreeItem(id, target));
}
bool DialogDriver::expandTreeItem(int id, TreeItem item, bool expand) noexcept
{
    return check(input_.expandTreeItem(id, item, expand));
}
bool DialogDriver::doubleClick(int id, int index) noexcept { return check(input_.doubleClick(id, index)); }
bool DialogDriver::doubleClickTreeItem(int id, TreeItem item) noexcept
{
    return check(input_.doubleClickTreeItem(id, item));
}
bool DialogDriver::rightClick(int id, int index) noexcept { return check(input_.rightClick(id, index)); }
bool DialogDriver::rightClickWindow(int x, int y) noexcept { return check(input_.rightClickWindow(x, y)); }
bool DialogDriver::clickColumn(int id, int column) noexcept { return check(input_.clickColumn(id, column)); }
bool DialogDriver::checkItem(int id, int index, bool on) noexcept { return check(input_.checkItem(id, index, on)); }
bool DialogDriver::setValue(int id, int value) noexcept { return check(input_.setValue(id, value)); }
bool DialogDriver::setDate(int id, const SYSTEMTIME* date) noexcept { return check(input_.setDate(id, date)); }
bool DialogDriver::focus(int id) noexcept { return check(input_.focus(id)); }
bool DialogDriver::pressEnter() noexcept { return check(input_.pressEnter()); }
bool DialogDriver::pressEscape() noexcept { return check(input_.pressEscape()); }
bool DialogDriver::close() noexcept { return check(input_.close()); }
bool DialogDriver::chooseMenu(UINT commandId) noexcept { return check(input_.chooseMenu(commandId)); }

// Sends WM_TIMER straight to the window instead of waiting for the interval to pass. The true
// result means that the message was sent, not that the window did something with it.
bool DialogDriver::fireTimer(UINT timerId) noexcept
{
    if (!window_.hasTimer(timerId)) {
        try {
            addFailure("dialog " + std::to_string(window_.templateId()) + " has no timer " + std::to_string(timerId));
        } catch (...) {
        }
        return false;
    }
    sendMessage(window_.handle(), WM_TIMER, timerId, 0);
    return true;
}

int DialogDriver::pump() noexcept
{
    return pumpMessages();
}

// --- Beside windows

void HeadlessView::cursorChanged(CursorHandle cursor) noexcept
{
    addRecord(&Script::cursors, cursor);
}

void HeadlessView::captureChanged(WindowHandle window) noexcept
{
    addRecord(&Script::captures, window);
}

void HeadlessView::windowInvalidated(Window& window) noexcept
{
    // Stores the handle instead of the window, so the record stays valid after the window is
    // destroyed.
    addRecord(&Script::paints, window.handle());
}

// False means the text could not be stored, for example for lack of memory.
bool HeadlessView::setClipboardText(const std::string& text) noexcept
{
    try {
        Script& s = script();
        std::lock_guard guard(s.lock);
        s.clipboard = text;
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> HeadlessView::clipboardText()
{
    return recorded(&Script::clipboard);
}

void HeadlessView::beep() noexcept
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    ++s.beeps;
}

// Counts UTF-8 sequences by skipping continuation bytes: "né" is the bytes 6E C3 A9, of which A9
// is skipped, so it measures 2 * 8 = 16 wide and 16 high. A line break counts as one more
// character and adds no height; empty text is 0 wide.
bool HeadlessView::measureText(WindowHandle, std::string_view text, SIZE* size) noexcept
{
    LONG characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)   // not a continuation byte
            ++characters;
    size->cx = characters * kHeadlessCharWidth;
    size->cy = kHeadlessCharHeight;
    return true;
}

// --- Script

HeadlessUi::HeadlessUi() noexcept
{
    {
        Script& s = script();
        std::lock_guard guard(s.lock);
        s.reset();
    }
    previous_ = setWindowView(&headlessView());
}

// Clearing also drops the responders, which may have captured references to locals of the test
// that are about to go.
HeadlessUi::~HeadlessUi()
{
    {
        Script& s = script();
        std::lock_guard guard(s.lock);
        s.reset();
    }
    // When no other view was installed before, the headless one stays in place, with an empty
    // script.
    if (previous_ && previous_ != &headlessView())
        setWindowView(previous_);
}

void HeadlessUi::answer(UINT templateId, DialogResponder responder)
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.dialogs[templateId] = std::move(responder);
}

// Queues behind earlier one-time answers for the same template; other templates have queues of
// their own.
void HeadlessUi::answerOnce(UINT templateId, DialogResponder responder)
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.dialogsOnce[templateId].push_back(std::move(responder));
}

void HeadlessUi::answerMessageBox(MessageBoxResponder responder)
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.boxes = std::move(responder);
}

void HeadlessUi::answerMessageBoxOnce(MessageBoxResponder responder)
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.boxesOnce.push_back(std::move(responder));
}

// Sets the standing answer, so one-time answers still come first, and a later answerMessageBox
// replaces it.
void HeadlessUi::answerMessageBoxes(int button)
{
    answerMessageBox([button](const SeenMessageBox&) { return button; });
}

void HeadlessUi::answerMenu(MenuResponder responder)
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.menus = std::move(responder);
}

void HeadlessUi::answerMenuOnce(MenuResponder responder)
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    s.menusOnce.push_back(std::move(responder));
}

std::vector<SeenWindow> HeadlessUi::windows() const
{
    return recorded(&Script::seenWindows);
}

std::vector<SeenMessageBox> HeadlessUi::messageBoxes() const
{
    return recorded(&Script::seenBoxes);
}

std::vector<SeenMenu> HeadlessUi::menus() const
{
    return recorded(&Script::seenMenus);
}

SeenWindow HeadlessUi::lastWindow(UINT templateId) const
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    // Searches from the newest record backwards, so of several showings the latest is returned, as
    // a copy.
    for (auto it = s.seenWindows.rbegin(); it != s.seenWindows.rend(); ++it)
        if (it->templateId == templateId)
            return *it;
    return {};
}

std::vector<CursorHandle> HeadlessUi::cursors() const
{
    return recorded(&Script::cursors);
}

std::vector<WindowHandle> HeadlessUi::captures() const
{
    return recorded(&Script::captures);
}

std::vector<WindowHandle> HeadlessUi::paints() const
{
    return recorded(&Script::paints);
}

std::optional<std::string> HeadlessUi::clipboard() const
{
    return recorded(&Script::clipboard);
}

int HeadlessUi::beeps() const
{
    return recorded(&Script::beeps);
}

std::vector<std::string> HeadlessUi::failures() const
{
    return recorded(&Script::failures);
}

// Reads and clears under a single lock, so a failure added by another thread lands either in the
// returned list or in the next one, never in between.
std::vector<std::string> HeadlessUi::takeFailures()
{
    Script& s = script();
    std::lock_guard guard(s.lock);
    return std::exchange(s.failures, {});
}

// Takes the first match in the order localWindows lists them. The handle is looked up again before
// use, which skips windows that no longer resolve; an exception also ends in the empty handle.
WindowHandle HeadlessUi::liveWindow(UINT templateId) const noexcept
{
    try {
        for (const TopLevelWindow& w : detail::localWindows())
            if (Window* window = windowFromHandle(w.handle); window && window->templateId() == templateId)
                return w.handle;
    } catch (...) {
    }
    return {};
}

// The driver refers to the window without owning it, so it must not be used after that window is
// destroyed.
std::unique_ptr<DialogDriver> HeadlessUi::driver(WindowHandle window) const
{
    Window* w = windowFromHandle(window);
    return w ? std::make_unique<DialogDriver>(*w) : nullptr;
}

} // namespace plat
