// designer/cfgutil/cfgselect.cpp — the small dialogs and control helpers
// that every editor shares: users and groups, configuration names, request
// times, callbacks, confirmations, the About box, display names of object and
// application types, and combo boxes filled from name lists.

#include "designer/cfgutil/cfginternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/filedialog.h"
#include "core/util/filepath.h"
#include "core/util/formatmsg.h"
#include "library/cache/vyxcache.h"
#include "platform/colordialog.h"
#include "platform/version.h"
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <strings.h>

using namespace cfgutil;

namespace {

constexpr std::size_t kDisplayNameSize = 256;
constexpr std::size_t kBrixomDisplayLimit = 28;

// The pointers lead into the list's own storage and nothing is copied, so the result is usable
// only while that list is neither freed nor changed. The positions match the list's order, which
// lets rows keep a plain index as their item data.
std::vector<const NameEntry*> entriesOf(const utlVyxList& names)
{
    std::vector<const NameEntry*> out;
    const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
    const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
    for (DWORD i = 0; i < count; ++i)
        out.push_back(entries + i);
    return out;
}

// ---- Users and groups (dialog 30680) --------------------------------------------------------

constexpr UINT kUserGroupDialog = 30680;
constexpr int kUserGroupCancel = 30681;
constexpr int kUserGroupAdd = 30682;
constexpr int kUserGroupList = 30683;

// Works in two modes, chosen by link_. With a null link the selected rows are appended to result_
// and the dialog closes; with a link each selected row is linked below that path at once and the
// dialog stays open for more. The flag groups_ switches captions, object type and the list that is
// read.
class UserGroupDialog : public plat::Dialog {
public:
    UserGroupDialog(bool groups, const CfgLink* link, utlVyxList* result, LONG maxCount, ClientLib* lib, LONG source)
        : Dialog(plat::DialogTemplate{kUserGroupDialog, groups ? "Groups" : "Users",
                                      {{kUserGroupList, plat::ControlKind::kListView, {}, plat::style::kMultiSelect},
                                       {kUserGroupAdd, plat::ControlKind::kButton, "Add"},
                                       {plat::IDOK, plat::ControlKind::kButton, "Close", plat::style::kHidden},
                                       {kUserGroupCancel, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          groups_(groups), link_(link), result_(result), maxCount_(maxCount), lib_(lib), source_(source)
    {
    }
    // names_ belongs to the dialog and is freed here, however the dialog ended. Entries handed to
    // vyxdmobj_NameListAdd point into it, so they must not be used past this point.
    ~UserGroupDialog() override { vyxdmobj_NameListFree(&names_); }

protected:
    bool onInitDialog() override
    {
        if (const std::string title = resourceString(groups_ ? 30650 : 30651); !title.empty())
            setTitle(title);
        if (!link_ || groups_)
            if (const std::string add = resourceString(30657); !add.empty())
                setItemText(kUserGroupAdd, add);
        // Links are sent as soon as Add is pressed, so there is nothing left to cancel: the hidden
        // IDOK button, captioned Close, takes the place of Cancel.
        if (link_) {
            showControl(plat::IDOK, true);
            showControl(kUserGroupCancel, false);
        }
        plat::Control* list = control(kUserGroupList);
        list->addColumn(resourceString(groups_ ? 30655 : 30656));
        const LONG objectType = groups_ ? vyxDmObjTypeGroupCfg : vyxDmObjTypeUserCfg;
        // Source 0 reads the names through the cache, using the session's library name, cache
        // machine and server address. Any other value asks the library itself, with this window
        // passed along.
        if (source_ == 0)
            vyxcache_clientReadNameList(&names_, lib_->session.hdr.achName, lib_->session.achServerCacheMachine,
                                        lib_->session.achSOAPServerURL, objectType, nullptr);
        else if (groups_)
            vyxcfgutil_cfgGetGroupList(nullptr, &names_, lib_, handle());
        else
            vyxcfgutil_cfgGetUserList(nullptr, &names_, lib_, handle());
        const bool brixom = libraryType(lib_) == vyxLibTypeBrixomDS;
        const auto entries = entriesOf(names_);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Only linking in a Brixom library leaves out display names longer than 28 characters;
            // plain selection lists them. The row keeps the entry's index, not its row number, so
            // skipping shifts nothing: if entry 1 of 0, 1, 2 is left out, rows 0 and 1 carry 0 and
            // 2.
            const std::string shown = fieldText(entries[i]->achDisplayName);
            if (link_ && brixom && shown.size() > kBrixomDisplayLimit)
                continue;
            list->addItem(shown, static_cast<DWORD>(i));
        }
        // Add takes the rows selected: with none it would do nothing at all.
        enableControl(kUserGroupAdd, false);
        return true;
    }
    void onEvent(const plat::ControlEvent& e) override
    {
        // Follows the selection both ways, so clearing it disables Add again. The event still goes
        // on to the base class afterwards.
        if (e.controlId == kUserGroupList && e.kind == plat::ControlEvent::kSelectionChanged)
            enableControl(kUserGroupAdd, !control(kUserGroupList)->selectedItems().empty());
        Dialog::onEvent(e);
    }
    void onCommand(UINT id) override
    {
        // Cancel has its own control id here, so it must be turned into IDCANCEL by hand;
        // runUserGroupDialog reports anything but IDOK as E_FAIL.
        if (id == kUserGroupCancel) {
            endDialog(plat::IDCANCEL);
        } else if (id == kUserGroupAdd) {
            link_ ? linkSelected() : addSelected();
        } else {
            Dialog::onCommand(id);
        }
    }

private:
    // Appends the selected entries to the caller's list and closes once at least one was taken. If
    // none could be added the dialog stays open, so IDOK from this path means that the list has
    // grown.
    void addSelected()
    {
        plat::Control* list = control(kUserGroupList);
        const auto entries = entriesOf(names_);
        LONG added = 0;
        for (int row : list->selectedItems()) {
            // Only successful adds count against maxCount_. With a limit of 2 and five rows
            // selected, a failure on the first row still lets the second and third in, and the
            // rest are dropped without a message.
            if (added >= maxCount_)
                break;
            if (SUCCEEDED(vyxdmobj_NameListAdd(result_, entries[list->itemData(row)])))
                ++added;
        }
        if (added > 0)
            endDialog(plat::IDOK);
    }
    // Links each selected user or group below the path. One listed there
    // already is told by name rather than sent again: the library would
    // store the same link once more and show nothing, and the person would
    // not know whether the Add had been taken.
    void linkSelected()
    {
        plat::Control* list = control(kUserGroupList);
        const auto entries = entriesOf(names_);
        // The new element needs a free slot in aNodes. This check also covers linkedNames, which
        // appends a node to its own copy of the path without testing the count, so it has to come
        // before that call.
        if (link_->lNodeCount >= kCfgLinkMaxNodes)
            return;
        const LONG kind = groups_ ? vyxDmObjTypeGroupCfg : vyxDmObjTypeUserCfg;
        // Read once before the loop, so each row is compared with what was linked when Add was
        // pressed.
        const std::vector<std::string> listed = linkedNames(kind);
        std::string already;
        for (int row : list->selectedItems()) {
            // The cut name serves both the comparison and the new node, so the two can't differ
            // for a long name.
            const std::string name = fieldText(entries[list->itemData(row)]->achName).substr(0, 149);
            // Case is ignored: a selected "admins" counts as linked if the path already holds
            // "ADMINS".
            if (std::any_of(listed.begin(), listed.end(),
                            [&](const std::string& held) { return strcasecmp(held.c_str(), name.c_str()) == 0; })) {
                // As the list shows it, and as the tree does where that differs.
                const std::string shown = list->itemText(row);
                // Builds one comma-separated text for all rows skipped. A row shown as "Ann Lee"
                // with the name "alee" gives "Ann Lee (alee)"; a row whose two names agree is
                // given once, as in "Ann Lee (alee), bob".
                already += (already.empty() ? "" : ", ") + (shown == name ? name : shown + " (" + name + ")");
                continue;
            }
            // Each row starts from a fresh copy of the caller's path, so the elements become
            // siblings rather than a chain. With two nodes in the path, every row fills index 2
            // and sends a count of 3, and link_ itself never changes.
            CfgLink link = *link_;
            DmObjHeader& element = link.aNodes[link.lNodeCount++];
            element = {};
            element.objType = kind;
            setField(element.achName, name);
            vyxcfgutil_cfgobjProcessCfgLinkCmd(&link, nullptr, lib_, handle(), kCfgLinkAdd);
        }
        // Shown once after the loop, so the rows that were not linked yet have already been sent
        // by then. The dialog stays open behind the message.
        if (!already.empty()) {
            std::string what = resourceString(groups_ ? 30655 : 30656);
            if (what.empty())
                what = groups_ ? "Group" : "User";
            // The column heading is reused inside a sentence, hence the lower case. The lambda
            // takes unsigned char because std::tolower is undefined for negative values, which a
            // plain char may hold for non-ASCII bytes.
            std::transform(what.begin(), what.end(), what.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            showMessage(VYXCFG_E_ALREADY_LINKED, handle(), MB_ICONINFORMATION, {what.c_str(), already.c_str()});
        }
    }
    // The names of that kind linked below the path now.
    std::vector<std::string> linkedNames(LONG kind) const
    {
        // The query is a copy of the path with one more node that has a type but no name, meaning
        // the elements of that kind below it. The caller must have made sure that the node fits.
        CfgLink below = *link_;
        // Clears the slot at the old count first; the next line sets its type and only then raises
        // the count. Without the clearing, leftover bytes in the slot could pass for a name.
        below.aNodes[below.lNodeCount] = {};
        below.aNodes[below.lNodeCount++].objType = kind;
        utlVyxList found{};
        std::vector<std::string> names;
        if (SUCCEEDED(vyxcfgutil_cfgobjGetCfgLinkList(&found, reinterpret_cast<const DmObj*>(&below), lib_))) {
            const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
            const auto* held = vyxutil_utlVyxListItems<PartialObject>(found);
            // Entries with an empty name are left out, as there is nothing to compare or show for
            // them.
            for (DWORD i = 0; i < count; ++i)
                if (held[i].hdr.achName[0])
                    names.push_back(fieldText(held[i].hdr.achName));
        }
        // Runs on success and on failure alike. The names returned are std::string copies, so they
        // outlive the list.
        vyxdmobj_PartialObjectListFree(&found);
        return names;
    }

    bool groups_;
    // Borrowed from the caller, and the switch between the modes: null means selecting into
    // result_. In linking mode result_ may be null, since only addSelected uses it.
    const CfgLink* link_;
    utlVyxList* result_;
    LONG maxCount_;
    ClientLib* lib_;
    LONG source_;
    // Rows hold indexes into this list, so it must stay as it was loaded for as long as the rows
    // are shown.
    utlVyxList names_{};
};

// ---- Configuration names (dialog 30690) -------------------------------------------------------

constexpr UINT kNameListDialog = 30690;
constexpr int kNameListClose = 30691;
constexpr int kNameListAdd = 30692;
constexpr int kNameListList = 30693;

// Lets the user pick from names that the caller has gathered. Unlike the user and group dialog it
// keeps no list entries, only strings, and builds new entries from the row texts on Add.
class NameListDialog : public plat::Dialog {
public:
    NameListDialog(utlVyxList* result, LONG maxCount, LONG objectType)
        : Dialog(plat::DialogTemplate{kNameListDialog, "Configurations",
                                      {{kNameListList, plat::ControlKind::kListView, {}, plat::style::kMultiSelect},
                                       {kNameListAdd, plat::ControlKind::kButton, "Add"},
                                       {kNameListClose, plat::ControlKind::kButton, "Close"}}},
                 cfgutil::resourceModule()),
          result_(result), maxCount_(maxCount), objectType_(objectType)
    {
    }
    // To be filled before doModal, since onInitDialog copies it into the rows once and later
    // changes would not show.
    std::vector<std::string> names;

protected:
    bool onInitDialog() override
    {
        char header[kDisplayNameSize] = {};
        // The column heading is the display name of the object type, for which the buffer needs
        // the full kDisplayNameSize.
        vyxcfgutil_objtypeGetDisplayName(header, objectType_);
        plat::Control* list = control(kNameListList);
        list->addColumn(header);
        for (const std::string& name : names)
            list->addItem(name);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kNameListAdd) {
            plat::Control* list = control(kNameListList);
            LONG added = 0;
            for (int row : list->selectedItems()) {
                if (added >= maxCount_)
                    break;
                // Only achName is filled and the rest of the entry is zero, so the receiver of the
                // list finds no display name in it.
                NameEntry entry{};
                setField(entry.achName, list->itemText(row));
                if (SUCCEEDED(vyxdmobj_NameListAdd(result_, &entry)))
                    ++added;
            }
            endDialog(plat::IDOK);
        } else if (id == kNameListClose) {
            // Close ends with IDOK just as Add does, so the caller learns from its list, not from
            // the return value, whether anything was chosen.
            endDialog(plat::IDOK);
        } else {
            Dialog::onCommand(id);
        }
    }

private:
    utlVyxList* result_;
    LONG maxCount_;
    LONG objectType_;
};

// ---- Request time (dialog 30700) --------------------------------------------------------------

constexpr UINT kRequestTimeDialog = 30700;
constexpr int kRequestNow = 30701;
constexpr int kRequestLater = 30702;
constexpr int kRequestTimeText = 30703;
constexpr int kRequestMinutes = 30704;
constexpr int kRequestDateText = 30705;
constexpr int kRequestDays = 30706;

// Offers "now" or an offset in minutes and days, and hands the choice back in time: 0 for now,
// otherwise seconds in std::time terms. The offsets count from now_, taken once when the dialog
// opens, not from the moment OK is pressed.
class RequestTimeDialog : public plat::Dialog {
public:
    explicit RequestTimeDialog(const char* title)
        : Dialog(plat::DialogTemplate{kRequestTimeDialog, "Process the request",
                                      {{kRequestNow, plat::ControlKind::kRadio, "Now", plat::style::kGroup},
                                       {kRequestLater, plat::ControlKind::kRadio, "Later"},
                                       {30707, plat::ControlKind::kStatic, "Minutes from now:"},
                                       {kRequestMinutes, plat::ControlKind::kSpin, {}, plat::style::kWrap},
                                       {kRequestTimeText, plat::ControlKind::kStatic},
                                       {30708, plat::ControlKind::kStatic, "Days from today:"},
                                       {kRequestDays, plat::ControlKind::kSpin, {}, plat::style::kWrap},
                                       {kRequestDateText, plat::ControlKind::kStatic},
                                       {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                       {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          title_(title ? title : "")
    {
    }
    LONG time = 0;

protected:
    bool onInitDialog() override
    {
        // Must be set before showTimes, which adds the offsets to it. Keeping it fixed means the
        // base of the times shown and of the time returned is the same, however long the dialog
        // stays open.
        now_ = std::time(nullptr);
        if (!title_.empty())
            setTitle(title_);
        setChecked(kRequestNow, BST_CHECKED);
        // Minutes may be negative, so -90 gives a time an hour and a half before the dialog
        // opened. Days start at 0 and only go forward.
        control(kRequestMinutes)->setRange(-10000, 10000);
        control(kRequestMinutes)->setValue(0);
        control(kRequestDays)->setRange(0, 10000);
        control(kRequestDays)->setValue(0);
        // Matches the Now button checked above: the offset fields can be used only after Later is
        // chosen.
        enableTimeFields(false);
        showTimes();
        return true;
    }
    void onEvent(const plat::ControlEvent& e) override
    {
        // Either spin control may have moved, so both texts are worked out again without looking
        // at the control id.
        if (e.kind == plat::ControlEvent::kValueChanged)
            showTimes();
        Dialog::onEvent(e);
    }
    void onCommand(UINT id) override
    {
        if (id == kRequestNow || id == kRequestLater)
            enableTimeFields(id == kRequestLater);
        Dialog::onCommand(id);
    }
    void onOK() override
    {
        // Minutes and days add up: 30 minutes and 2 days give now_ + 1800 + 172800, that is 174600
        // seconds later. With Now checked the spin values are ignored, even if they were changed
        // before switching back.
        time = isChecked(kRequestLater) == BST_CHECKED
                   ? static_cast<LONG>(now_ + 60 * static_cast<std::time_t>(control(kRequestMinutes)->value()) +
                                       86400 * static_cast<std::time_t>(control(kRequestDays)->value()))
                   : 0;
        endDialog(plat::IDOK);
    }

private:
    void enableTimeFields(bool on)
    {
        for (int id : {kRequestTimeText, kRequestMinutes, kRequestDateText, kRequestDays})
            enableControl(id, on);
    }
    void showTimes()
    {
        // One buffer and one tm serve both texts in turn, so each setItemText must come before the
        // next strftime. The results look like "03:45 PM" and "Tuesday, Mar 05", in local time.
        char text[64] = {};
        std::tm local{};
        const std::time_t at = now_ + 60 * static_cast<std::time_t>(control(kRequestMinutes)->value());
        localtime_r(&at, &local);
        std::strftime(text, sizeof text, "%I:%M %p", &local);
        setItemText(kRequestTimeText, text);
        const std::time_t day = now_ + 86400 * static_cast<std::time_t>(control(kRequestDays)->value());
        localtime_r(&day, &local);
        std::strftime(text, sizeof text, "%A, %b %d", &local);
        setItemText(kRequestDateText, text);
    }

    std::string title_;
    std::time_t now_ = 0;
};

// ---- Callback (dialog 30600) ----------------------------------------------------------------

constexpr UINT kCallbackDialog = 30600;
constexpr int kCallbackName = 30601;
constexpr int kCallbackFile = 30602;
constexpr int kCallbackBrowse = 30603;
// Size of each caller's buffer, terminating zero included, so a name or file may hold 255
// characters at most before the tighter shared limit below applies.
constexpr std::size_t kCallbackTextSize = 256;
// Applies to name and file together, not to each.
constexpr std::size_t kCallbackLimit = 125;

// Strips white space at both ends and keeps it inside: "  a b " becomes "a b". A text of blanks
// only is emptied by the first loop, so start stays 0 and the result is empty.
std::string trimmed(std::string text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

// Edits a callback as a pair of function name and file name. The public members carry the values
// in and out, and on acceptance they are either both filled or both empty.
class CallbackDialog : public plat::Dialog {
public:
    CallbackDialog(std::string name, std::string file, const char* filter)
        : Dialog(plat::DialogTemplate{kCallbackDialog, "Callback",
                                      {{30604, plat::ControlKind::kStatic, "Name:"},
                                       {kCallbackName, plat::ControlKind::kEdit},
                                       {30605, plat::ControlKind::kStatic, "File:"},
                                       {kCallbackFile, plat::ControlKind::kEdit},
                                       {kCallbackBrowse, plat::ControlKind::kButton, "Browse..."},
                                       {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                       {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          name(std::move(name)), file(std::move(file)), filter_(filter ? filter : "")
    {
    }
    std::string name;
    std::string file;

protected:
    bool onInitDialog() override
    {
        setItemText(kCallbackName, name);
        setItemText(kCallbackFile, file);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kCallbackBrowse) {
            char path[261] = {};
            // A filter given by the caller wins; otherwise the one from the resources is used.
            const std::string filter = filter_.empty() ? resourceString(30620) : filter_;
            if (vyxutil_fileFileOpen(path, filter.c_str(), resourceString(142).c_str(), 1, 1) == S_OK && path[0]) {
                char fileName[261] = {};
                char folder[261] = {};
                vyxutil_utlParseFileName(fileName, folder, path);
                // Only the file name goes into the field and the folder is dropped. A cancelled or
                // empty choice leaves the field as it was.
                setItemText(kCallbackFile, fileName);
            }
            return;
        }
        Dialog::onCommand(id);
    }
    void onOK() override
    {
        // Cut to 255 characters first and trimmed afterwards, so the result fits the caller's
        // buffer with its terminating zero.
        std::string n = trimmed(itemText(kCallbackName).substr(0, kCallbackTextSize - 1));
        std::string f = trimmed(itemText(kCallbackFile).substr(0, kCallbackTextSize - 1));
        // Leaving either field blank counts as "no callback": both values are cleared and the
        // dialog still ends with IDOK, so the caller's buffers are emptied rather than left alone.
        if (n.empty() || f.empty()) {
            name.clear();
            file.clear();
            endDialog(plat::IDOK);
            return;
        }
        // The name may hold only letters, digits and underscores. The message gets the text up to
        // and including the first character refused, so "on-load" is reported as "on-", and the
        // dialog stays open for correction.
        for (std::size_t i = 0; i < n.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(n[i]);
            if (!std::isalnum(c) && c != '_') {
                showMessage(VYXCFG_E_CALLBACK_NAME, handle(), MB_ICONERROR, {n.substr(0, i + 1).c_str()});
                return;
            }
        }
        // Lengths of 100 and 25 pass, 100 and 26 do not. No separator is counted.
        if (n.size() + f.size() > kCallbackLimit) {
            showMessage(VYXCFG_E_CALLBACK_LENGTH, handle(), MB_ICONERROR, {std::to_string(kCallbackLimit).c_str()});
            return;
        }
        // Reached only after all checks, so a refused entry leaves the members as they were.
        name = n;
        file = f;
        endDialog(plat::IDOK);
    }

private:
    std::string filter_;
};

// ---- Confirmation (dialog 30670) and About (dialog 1000) ---------------------------------------

constexpr UINT kConfirmDialog = 30670;
constexpr int kConfirmCancel = 30671;
constexpr int kConfirmYes = 30672;
constexpr int kConfirmYesToAll = 30673;
constexpr int kConfirmText = 30674;

// Asks a question with the answers Yes, Yes to all and Cancel. Cancel shows in the modal result
// alone, so answer means something only after IDOK.
class ConfirmDialog : public plat::Dialog {
public:
    explicit ConfirmDialog(LONG mode)
        : Dialog(plat::DialogTemplate{kConfirmDialog, "Confirm",
                                      {{kConfirmText, plat::ControlKind::kStatic},
                                       {kConfirmYes, plat::ControlKind::kButton, "Yes", plat::style::kDefaultButton},
                                       {kConfirmYesToAll, plat::ControlKind::kButton, "Yes to all"},
                                       {kConfirmCancel, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          mode_(mode)
    {
    }
    LONG answer = 0;

protected:
    bool onInitDialog() override
    {
        // Mode 9 has a question of its own; every other mode shares the second text.
        setItemText(kConfirmText, resourceString(mode_ == 9 ? 30680 : 30681));
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kConfirmYes || id == kConfirmYesToAll) {
            // 1 stands for this one item and 0 for Yes to all. Since 0 is also the starting value,
            // it can't be read as "no answer".
            answer = id == kConfirmYes ? 1 : 0;
            endDialog(plat::IDOK);
        } else if (id == kConfirmCancel) {
            endDialog(plat::IDCANCEL);
        } else {
            Dialog::onCommand(id);
        }
    }

private:
    LONG mode_;
};

constexpr UINT kAboutDialog = 1000;

class AboutDialog : public plat::Dialog {
public:
    AboutDialog()
        : Dialog(plat::DialogTemplate{kAboutDialog, "About",
                                      {{1001, plat::ControlKind::kStatic},
                                       {1002, plat::ControlKind::kStatic},
                                       {1003, plat::ControlKind::kStatic},
                                       {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton}}},
                 cfgutil::resourceModule())
    {
    }

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        setItemText(1001, formatVersion(122));
        setItemText(1003, formatVersion(123));
        setItemText(1002, resourceString(14700));
        return true;
    }

private:
    static std::string formatVersion(UINT id)
    {
        // Zeroed beforehand, so the returned string is properly ended even if the formatting
        // writes nothing.
        char text[256] = {};
        vyxutil_utlRscFormatMsg(text, sizeof text, cfgutil::resourceModule(), id, 8, 3, 0, 61);
        return text;
    }
};

// ---- Library property (dialog 30720) --------------------------------------------------------

constexpr UINT kPropertyDialog = 30720;
constexpr int kPropertyOk = 30721;
constexpr int kPropertyCancel = 30722;
constexpr int kPropertyFirst = 30723;
constexpr int kPropertyFirstSpin = 30724;
constexpr int kPropertySecond = 30726;
constexpr int kPropertySecondSpin = 30727;
constexpr int kPropertyList = 30729;
// Both the limits of the spin controls and the starting range, so an untouched dialog returns 1 to
// 2056.
constexpr int kPositionLow = 1;
constexpr int kPositionHigh = 2056;

// Picks a property and a range of positions in it. The rows come from the library's property list,
// with three fixed entries after them on request; OK stays disabled until a row is selected.
class PropertyDialog : public plat::Dialog {
public:
    PropertyDialog(ClientLib* lib, bool extraEntries)
        : Dialog(plat::DialogTemplate{kPropertyDialog, "Library property",
                                      {{kPropertyList, plat::ControlKind::kListView},
                                       {30725, plat::ControlKind::kStatic, "From position:"},
                                       {kPropertyFirstSpin, plat::ControlKind::kSpin, {}, plat::style::kWrap},
                                       {kPropertyFirst, plat::ControlKind::kStatic},
                                       {30728, plat::ControlKind::kStatic, "To position:"},
                                       {kPropertySecondSpin, plat::ControlKind::kSpin, {}, plat::style::kWrap},
                                       {kPropertySecond, plat::ControlKind::kStatic},
                                       {kPropertyOk, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                       {kPropertyCancel, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          lib_(lib), extra_(extraEntries)
    {
    }
    ~PropertyDialog() override { vyxdmobj_NameListFree(&names_); }
    std::string name;
    int first = kPositionLow;
    int second = kPositionHigh;

protected:
    bool onInitDialog() override
    {
        plat::Control* list = control(kPropertyList);
        list->addColumn(resourceString(30830));
        // The list is kept in names_ until the destructor, because onOK looks the chosen entry up
        // by its index.
        vyxcfgutil_cfgGetPropertyList(nullptr, &names_, lib_, 0, handle());
        const auto entries = entriesOf(names_);
        for (std::size_t i = 0; i < entries.size(); ++i)
            list->addItem(fieldText(entries[i]->achDisplayName), static_cast<DWORD>(i));
        if (extra_)
            for (UINT id : {30820u, 30821u, 30822u})
                list->addItem(resourceString(id), 0xFFFFFFFFu);
        for (int spin : {kPropertyFirstSpin, kPropertySecondSpin})
            control(spin)->setRange(kPositionLow, kPositionHigh);
        resetPositions();
        enableControl(kPropertyOk, false);
        return true;
    }
    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.controlId == kPropertyList && e.kind == plat::ControlEvent::kSelectionChanged) {
            // Choosing another property drops the positions set for the previous one and goes back
            // to the full range.
            resetPositions();
            enableControl(kPropertyOk, control(kPropertyList)->selection() >= 0);
        } else if (e.kind == plat::ControlEvent::kValueChanged) {
            setItemText(kPropertyFirst, std::to_string(control(kPropertyFirstSpin)->value()));
            setItemText(kPropertySecond, std::to_string(control(kPropertySecondSpin)->value()));
        }
        Dialog::onEvent(e);
    }
    void onCommand(UINT id) override
    {
        // OK and Cancel have their own ids in this dialog, so they are passed on here instead of
        // relying on the base class's handling of IDOK and IDCANCEL.
        if (id == kPropertyOk)
            onOK();
        else if (id == kPropertyCancel)
            endDialog(plat::IDCANCEL);
        else
            Dialog::onCommand(id);
    }
    void onOK() override
    {
        plat::Control* list = control(kPropertyList);
        const int row = list->selection();
        if (row < 0)
            return;
        const DWORD index = list->itemData(row);
        const auto entries = entriesOf(names_);
        // With five properties, item data 3 takes the display name of entry 3, while 0xFFFFFFFF
        // fails the test and takes the text of the row itself.
        name = index < entries.size() ? fieldText(entries[index]->achDisplayName) : list->itemText(row);
        first = control(kPropertyFirstSpin)->value();
        second = control(kPropertySecondSpin)->value();
        // The range has to span at least two positions: 1 to 2 passes, 5 to 5 is refused. The
        // members are already set by then, but the caller reads them only after IDOK, and a later
        // OK overwrites them.
        if (first >= second) {
            showMessage(VYXCFG_E_POSITIONS, handle(), MB_ICONERROR, {});
            return;
        }
        endDialog(plat::IDOK);
    }

private:
    void resetPositions()
    {
        control(kPropertyFirstSpin)->setValue(kPositionLow);
        control(kPropertySecondSpin)->setValue(kPositionHigh);
        // The labels are written here directly, so they are right even if setting a spin value
        // from code raises no change event.
        setItemText(kPropertyFirst, std::to_string(kPositionLow));
        setItemText(kPropertySecond, std::to_string(kPositionHigh));
    }

    ClientLib* lib_;
    bool extra_;
    utlVyxList names_{};
};

// Size of the caller's specification buffer, terminating zero included.
constexpr std::size_t kUpdateSpecSize = 256;

}  // namespace

HRESULT cfgutil::runUserGroupDialog(bool groups, const CfgLink* link, utlVyxList* names, LONG maxCount,
                                    ClientLib* lib, LONG source, plat::HWND window)
{
    // A call needs a target: either a path to link below or a list to add to. With both given, the
    // link decides and the list stays untouched.
    if (!lib || (!link && !names))
        return E_INVALIDARG;
    UserGroupDialog dialog(groups, link, names, maxCount, lib, source);
    return dialog.doModal(window) == plat::IDOK ? S_OK : E_FAIL;
}

HRESULT vyxcfgutil_SelectUsers(utlVyxList* names, LONG maxCount, ClientLib* lib, LONG source, plat::HWND window)
{
    return runUserGroupDialog(false, nullptr, names, maxCount, lib, source, window);
}

HRESULT vyxcfgutil_SelectGroups(utlVyxList* names, LONG maxCount, ClientLib* lib, LONG source, plat::HWND window)
{
    return runUserGroupDialog(true, nullptr, names, maxCount, lib, source, window);
}

// Gathers the names first and shows them afterwards. Both branches copy them into the dialog's
// strings, so the lists can be freed before the dialog opens.
HRESULT vyxcfgutil_CfgNameList(utlVyxList* names, LONG maxCount, LONG objectType, LONG allObjects,
                               LONG globalObjects, LONG areaFlag, const char* areaName, LONG source, ClientLib* lib,
                               plat::HWND window)
{
    if (!names || !lib)
        return E_INVALIDARG;
    NameListDialog dialog(names, maxCount, objectType);
    utlVyxList found{};
    // As with users and groups, source 0 means the cache. This list holds NameEntry items, while
    // the other branch gets PartialObject items, so each needs its own reading and its own free
    // function.
    if (source == 0) {
        vyxcache_clientReadObjectNamesList(&found, lib->session.hdr.achName, lib->session.achServerCacheMachine,
                                           lib->session.achSOAPServerURL, objectType);
        for (const NameEntry* entry : entriesOf(found))
            dialog.names.push_back(fieldText(entry->achName));
        vyxdmobj_NameListFree(&found);
    } else {
        // The area flag counts only together with an area name; with a null or empty name 0 is
        // passed instead.
        const bool named = areaName && areaName[0];
        vyxcfgutil_cfgobjGetCfgList(&found, objectType, allObjects, globalObjects, named ? areaFlag : 0, areaName, lib);
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < count; ++i)
            dialog.names.push_back(fieldText(entries[i].hdr.achName));
        vyxdmobj_PartialObjectListFree(&found);
    }
    return dialog.doModal(window) == plat::IDOK ? S_OK : E_FAIL;
}

// Hands back the dialog's own result, so success is IDOK rather than S_OK. The time is written
// only then, and 0 in it means "process now".
HRESULT vyxcfgutil_requestProcessTimeGet(LONG* time, const char* title, plat::HWND window)
{
    RequestTimeDialog dialog(title);
    const int result = dialog.doModal(window);
    if (result == plat::IDOK && time)
        *time = dialog.time;
    return result;
}

HRESULT vyxcfgutil_selectColor(DWORD* colour)
{
    if (!colour)
        return E_FAIL;
    // The current colour is offered as the starting choice. Working on a copy leaves the caller's
    // value alone when the dialog is cancelled.
    DWORD chosen = *colour;
    if (!plat::chooseColor(plat::activeWindow(), chosen))
        return E_FAIL;
    *colour = chosen;
    return S_OK;
}

// Both buffers are read and written, and each must have room for kCallbackTextSize bytes. Cancel
// leaves them untouched, while OK with a blank field empties both.
void vyxcfgutil_callbackSelect(char* name, char* file, const char* filter, plat::HWND window)
{
    if (!name || !file)
        return;
    CallbackDialog dialog(fieldText(name, kCallbackTextSize), fieldText(file, kCallbackTextSize), filter);
    if (dialog.doModal(window) != plat::IDOK)
        return;
    setTextAt(name, 0, kCallbackTextSize, dialog.name.c_str());
    setTextAt(file, 0, kCallbackTextSize, dialog.file.c_str());
}

HRESULT vyxcfgutil_cfgobjConfirmation(LONG* answer, LONG mode, plat::HWND window)
{
    ConfirmDialog dialog(mode);
    if (dialog.doModal(window) != plat::IDOK)
        return E_FAIL;
    if (answer)
        *answer = dialog.answer;
    return S_OK;
}

LONG vyxutilcfg_cmdAbout()
{
    AboutDialog dialog;
    dialog.doModal(plat::activeWindow());
    return 0;
}

// The string id is 30700 plus the type, so type 5 reads string 30705. The buffer must hold
// kDisplayNameSize bytes; a null one is ignored.
void vyxcfgutil_objtypeGetDisplayName(char* text, LONG objectType)
{
    if (text)
        setTextAt(text, 0, kDisplayNameSize, resourceString(30700 + static_cast<UINT>(objectType)).c_str());
}

// Same scheme and buffer size as for object types, with ids starting at 30780: type 3 reads string
// 30783.
void vyxcfgutil_apptypeGetDisplayName(char* text, LONG appType)
{
    if (text)
        setTextAt(text, 0, kDisplayNameSize, resourceString(30780 + static_cast<UINT>(appType)).c_str());
}

void vyxcfgutil_comboboxSetCurSelByItemData(plat::HWND combo, DWORD value)
{
    // If no item carries the value, the selection stays as it is and the caller isn't told.
    if (plat::Control* control = plat::controlFromHandle(combo))
        if (const int index = control->findItemData(value); index >= 0)
            control->setSelection(index);
}

// Shows the display names and stores each entry's index as item data.
// vyxcfgutil_comboboxNameListGetSelectedName depends on that index, so it has to be given the same
// list in the same order.
HRESULT vyxcfgutil_comboboxNameListFill(plat::HWND combo, const utlVyxList* names)
{
    plat::Control* control = plat::controlFromHandle(combo);
    if (!control || !names)
        return E_FAIL;
    control->clearItems();
    const auto entries = entriesOf(*names);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (control->addItem(fieldText(entries[i]->achDisplayName), static_cast<DWORD>(i)) < 0)
            return E_FAIL;
    control->setSelection(0);
    return S_OK;
}

// Selects the item for an internal name and returns its index, or -1. The box shows display names,
// so the name is translated through the list first and then compared with the item texts.
LONG vyxcfgutil_comboboxNameListSelectByName(plat::HWND combo, const char* name, const utlVyxList* names)
{
    plat::Control* control = plat::controlFromHandle(combo);
    if (!control)
        return -1;
    // No name means the first item; -1 comes back if that can't be selected, as in an empty box.
    if (!name || !name[0])
        return control->setSelection(0) ? 0 : -1;
    char shown[258] = {};
    if (!names || FAILED(vyxdmobj_NameListGetDisplayNameFromName(shown, sizeof shown, name, names))) {
        control->setSelection(-1);
        return -1;
    }
    // The comparison is exact, case included. If two items show the same text, the first one is
    // taken.
    for (int i = 0; i < control->itemCount(); ++i)
        if (control->itemText(i) == shown)
            return control->setSelection(i) ? i : -1;
    // Clearing the selection keeps an earlier choice from passing for the name that was asked for.
    control->setSelection(-1);
    return -1;
}

HRESULT vyxcfgutil_comboboxNameListGetSelectedName(plat::HWND combo, char* buffer, DWORD size,
                                                   const utlVyxList* names)
{
    // Emptied before any check, so every failure leaves an empty string wherever there is a buffer
    // to write to.
    if (buffer && size)
        buffer[0] = '\0';
    plat::Control* control = plat::controlFromHandle(combo);
    if (!control || !buffer || !size || !names)
        return E_FAIL;
    const int selected = control->selection();
    if (selected < 0)
        return E_FAIL;
    const auto entries = entriesOf(*names);
    const DWORD index = control->itemData(selected);
    // Guards against a list shorter than the one the box was filled from, and against item data
    // that was never an index.
    if (index >= entries.size())
        return E_FAIL;
    // Returns the internal name, not the display name the user sees, which makes this the reverse
    // of selecting by name.
    setTextAt(buffer, 0, size, fieldText(entries[index]->achName).c_str());
    return S_OK;
}

// Appends one property reference to the text in spec, which must be a buffer of kUpdateSpecSize
// bytes. Nothing is written unless the dialog is accepted and the whole result fits.
HRESULT vyxcfgutil_libpropertySelectUpdateSpec(char* spec, ClientLib* lib, plat::HWND window, LONG extraEntries)
{
    if (!spec || !lib)
        return E_FAIL;
    PropertyDialog dialog(lib, extraEntries == 1);
    if (dialog.doModal(window) != plat::IDOK)
        return E_FAIL;
    char reference[kUpdateSpecSize] = {};
    // The percent signs are passed as characters, which avoids escaping them in the format.
    // Property "Title" with the full range gives "%Title[1,2056]%". The casts match %hd, and
    // positions up to 2056 fit a short.
    std::snprintf(reference, sizeof reference, "%c%s[%hd,%hd]%c", '%', dialog.name.c_str(),
                  static_cast<short>(dialog.first), static_cast<short>(dialog.second), '%');
    const std::string current = fieldText(spec, kUpdateSpecSize);
    const std::string updated = current + reference;
    // One byte is kept for the terminating zero. The 15 characters of "%Title[1,2056]%" fit after
    // 240 existing ones, making 255, but not after 241.
    if (updated.size() >= kUpdateSpecSize)
        return E_FAIL;
    setTextAt(spec, 0, kUpdateSpecSize, updated.c_str());
    return S_OK;
}

HRESULT vyxcfgutil_iconFileSelect(char* file, plat::HWND)
{
    if (!file)
        return E_FAIL;
    char path[261] = {};
    char current[261] = {};
    char folder[261] = {};
    // Splits the present value so that the file dialog can open in its folder.
    vyxutil_utlParseFileName(current, folder, fieldText(file, 261).c_str());
    const std::string filter = resourceString(30601);
    if (vyxutil_fileFileOpenIn(path, filter.c_str(), resourceString(30600).c_str(), 1, 1, folder) == S_OK && path[0]) {
        char name[261] = {};
        char folder[261] = {};
        vyxutil_utlParseFileName(name, folder, path);
        // Only the name is stored, without the folder that was chosen. The buffer must hold 261
        // bytes.
        setTextAt(file, 0, 261, name);
        return S_OK;
    }
    // Without a choice the caller's text is emptied as well, so an earlier file name doesn't
    // survive a cancelled dialog.
    file[0] = '\0';
    return E_FAIL;
}
