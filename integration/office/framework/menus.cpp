// integration/office/framework/menus.cpp — the suite's bars and buttons in the
// host: the menu table read from the library's configuration, building and
// taking down the bars, the taken-over File Open, saved positions and the
// dispatch of a click.

#include "integration/office/framework/appresponse.h"
#include "integration/office/framework/readers.h"

#include "core/util/file.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstring>

namespace office {

namespace {

// Reads the suite's menu definitions into tables and turns them into bars, popups and buttons in
// the host. getMenus fills menus_ and topLevel_ and has to run before configureMenus(true), which
// walks them and builds the controls. Each button carries its menu and entry index in its tag, and
// handleButtonClick uses that to get back to the table and run the command. configureMenus(false)
// saves floating positions and disconnects the buttons. The host's File Open is taken over
// separately and comes in through the same click handler.
constexpr const char* kDesktopIni = "QanDsktp.ini";
constexpr const char* kMenusSection = "Menus";
constexpr LONG kFileOpenCommand = -23;
constexpr int kFileOpenControlId = 23;
constexpr UINT kDefaultButtonPicture = 13100;

struct RolePlace {
    int roleValue;
    int position;
};
// Role value -> bar position; every other value floats.
constexpr RolePlace kRolePlaces[] = {{1, 1}, {2, 5}, {4, 1}, {5, 3}, {6, 0}, {7, 2}};

// Looks the role value up in kRolePlaces: 5 gives position 3, while 3 is not listed and gives
// kBarFloating.
int positionOfRoleValue(int roleValue)
{
    for (const RolePlace& p : kRolePlaces)
        if (p.roleValue == roleValue)
            return p.position;
    return kBarFloating;
}

// Bounded by the field's size, since a full field carries no terminator.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The picture file of a language-library icon, or empty.
std::string iconFile(const std::string& name)
{
    std::string path = plat::moduleFolder() + "/QanRscsENU.icons/" + name + ".xpm";
    return vyxutil_fileDoesFileExist(path.c_str()) ? path : std::string();
}

} // namespace

// Role value 2 is a popup whatever additions says. For the others, additions chooses between
// joining an existing bar and making a new one: value 6 gives position 0, as kRoleCmdBarAdditions
// with additions set and kRoleCmdBar without.
RoleAndPosition roleOfMenuDefinition(int roleValue, int additions)
{
    if (roleValue == 1)
        return {additions ? kRoleActiveMenuAdditions : kRoleMenuBar, 1};
    if (roleValue == 2)
        return {kRolePopup, 5};
    return {additions ? kRoleCmdBarAdditions : kRoleCmdBar, positionOfRoleValue(roleValue)};
}

// Differs from roleOfMenuDefinition for small values: 0 is a new bar at position 1 even with
// additions set, and the range test keeps 1 and 2 away from the table, so 2 floats here instead of
// taking position 5.
RoleAndPosition roleOfAddOns(int roleValue, int additions)
{
    if (roleValue == 0)
        return {kRoleCmdBar, 1};
    const int position = roleValue >= 4 && roleValue <= 7 ? positionOfRoleValue(roleValue) : kBarFloating;
    return {additions ? kRoleCmdBarAdditions : kRoleCmdBar, position};
}

// Starts the tables afresh and loads one menu tree for each named link; a link without a menu name
// is skipped. The first tree that fails ends the load with E_FAIL, leaving the earlier ones in
// topLevel_.
HRESULT AppResponse::getMenus()
{
    std::memset(static_cast<void*>(cfg_.get()), 0, sizeof *cfg_);
    menuCounter_ = 0;
    topLevel_.clear();
    LibraryNames names;
    if (HRESULT hr = getLibAndAppIntg(&names, cfg_.get()); FAILED(hr)) {
        trace(1, "Failed to get %s library. [HRESULT: 0x%X]", traits_.hostWord, static_cast<unsigned>(hr));
        return hr;
    }
    for (const AppLinkEntry& definition : cfg_->area.linked.links) {
        const std::string menuName = fieldText(definition.achText1, sizeof definition.achText1);
        if (menuName.empty())
            continue;
        TopLevelEntry entry;
        entry.caption = fieldText(definition.achText2, sizeof definition.achText2);
        trace(5, "Office Menu Label [%s].", entry.caption.c_str());
        if (HRESULT hr = getSubMenu(names, menuName.c_str(), &entry.rootMenu); FAILED(hr)) {
            trace(1, "Failed to get SubMenu. [HRESULT: 0x%X]", static_cast<unsigned>(hr));
            return E_FAIL;
        }
        const RoleAndPosition place = roleOfMenuDefinition(definition.lValue1, definition.lValue2);
        entry.role = place.role;
        entry.position = place.position;
        topLevel_.push_back(std::move(entry));
    }
    // The insert commands are offered only beside at least one configured menu.
    if (!topLevel_.empty())
        getAddOns(*cfg_);
    return S_OK;
}

// Loads one menu and, by recursion, its submenus. The table number is taken before the submenus
// are read, so numbers run parent first: a root with two plain submenus gets 0, 1 and 2.
HRESULT AppResponse::getSubMenu(const LibraryNames& names, const char* menuCfgName, int* index, int depth)
{
    // A configuration that nests deeper than the table holds menus, or
    // names itself, is refused rather than written past the table.
    if (menuCounter_ >= kMenuCount || depth >= kMenuCount)
        return E_FAIL;
    const int menu = menuCounter_++;
    *index = menu;
    auto cfg = std::make_unique<::MenuCfg>();
    std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
    if (FAILED(api_.readMenuCfg(cfg.get(), &names, menuCfgName))) {
        traceError(__LINE__, "Error reading menuCfg from cache");
        return E_FAIL;
    }
    std::vector<MenuTableEntry>& entries = menus_[menu];
    // The table gets its full size once, before any recursion. The address of entry.submenu passed
    // down below stays valid because the nested calls fill tables with other numbers.
    entries.assign(kMenuEntryCount, MenuTableEntry{});
    // One place is held back for the end marker written after the loop, and a negative count
    // becomes 0.
    const LONG count = std::clamp<LONG>(cfg->lEntryCount, 0, static_cast<LONG>(kMenuEntryCount - 1));
    int at = 0;
    for (LONG i = 0; i < count && i < static_cast<LONG>(std::size(cfg->entries)); ++i) {
        const ::MenuEntry& item = cfg->entries[i];
        MenuTableEntry& entry = entries[at];
        entry.caption = fieldText(item.achText, sizeof item.achText);
        entry.type = item.lType;
        // Only the low six bits are the position, so 0x45 gives 5.
        entry.position = static_cast<int>(item.lValue1 & 0x3F);
        switch (item.lType) {
        case kEntryUserCommand:
            trace(5, "Menu type is user defined");
            // Both kinds carry the same command data; the entry's type keeps them apart, and
            // handleButtonClick treats a user command differently.
            [[fallthrough]];
        case kEntryCommand:
            entry.command.cmdId = item.area.type1.lValue;
            std::memcpy(entry.command.text1, item.area.type1.achText1, sizeof entry.command.text1);
            std::memcpy(entry.command.text2, item.area.type1.achText2, sizeof entry.command.text1);
            entry.command.text2[64] = 0;
            break;
        case kEntrySubmenu: {
            const std::string sub = fieldText(item.area.achText100, sizeof item.area.achText100);
            if (FAILED(getSubMenu(names, sub.c_str(), &entry.submenu, depth + 1))) {
                traceError(__LINE__, "Failed to load SubMenu from cache.");
                return E_FAIL;
            }
            break;
        }
        case kEntrySeparator:
            break;
        default:
            // One entry of an unknown type refuses the whole menu, and through the recursion its
            // parents too.
            return E_INVALIDARG;
        }
        ++at;
    }
    // The loops that build, disconnect and search a menu stop at this marker.
    entries[at].type = kEntryEnd;
    return S_OK;
}

// Adds a menu with the two insert commands, each of which the configuration can switch off. With
// both off, or with no table left, nothing is added.
void AppResponse::getAddOns(const AppIntegrationCfg& cfg)
{
    const DWORD flags = cfg.area.linked.dwFlags1;
    const bool noEmbed = flags & kAddOnsNoEmbed, noLink = flags & kAddOnsNoLink;
    if ((noEmbed && noLink) || menuCounter_ >= kMenuCount)
        return;
    TopLevelEntry entry;
    entry.caption = text(13151);
    const RoleAndPosition place = roleOfAddOns(cfg.area.linked.lValue1, cfg.area.linked.lValue2);
    entry.role = place.role;
    entry.position = place.position;
    entry.rootMenu = menuCounter_++;
    std::vector<MenuTableEntry>& entries = menus_[entry.rootMenu];
    entries.assign(kMenuEntryCount, MenuTableEntry{});
    int at = 0;
    if (!noEmbed) {
        entries[at].caption = text(13152);
        entries[at].type = kEntryCommand;
        entries[at].command.cmdId = kCmdInsertEmbedded;
        entries[at++].position = 1;
    }
    if (!noLink) {
        entries[at].caption = text(13153);
        entries[at].type = kEntryCommand;
        entries[at].command.cmdId = kCmdInsertLinked;
        // The position stays 2 even when the embed command is off. On an empty bar buildOutMenu
        // then brings it down to 1.
        entries[at++].position = 2;
    }
    topLevel_.push_back(std::move(entry));
}

// Installing stops at the first bar that fails and keeps those already built. Taking down stops
// disconnecting at the first error but still gives File Open back and forgets the popup bar.
void AppResponse::configureMenus(bool install)
{
    if (!install) {
        for (const TopLevelEntry& entry : topLevel_) {
            // Done before the menu is disconnected, while the bar can still be asked for its
            // place.
            saveMenuPosition(entry);
            if (HRESULT hr = unadviseMenu(entry.rootMenu); FAILED(hr)) {
                trace(1, "UnadviseMenu resulted in an error. [HRESULT: 0x%X]", static_cast<unsigned>(hr));
                break;
            }
        }
        redirectFileOpen(false);
        popupBar_ = nullptr;
        return;
    }
    redirectFileOpen(true);
    for (const TopLevelEntry& entry : topLevel_) {
        // Holds the message number for the step under way and is changed ahead of each host call
        // that has its own message, so the handler below reports the step that threw.
        UINT failure = 13129;
        try {
            CommandBars& bars = app().commandBars();
            CommandBar* bar = nullptr;
            switch (entry.role) {
            case kRoleMenuBar:
            case kRolePopup:
            case kRoleCmdBar:
                failure = 13132;
                // The last argument makes the bar temporary; the taking-down branch above does not
                // remove bars itself.
                bar = &bars.add(entry.caption, entry.position, entry.role == kRoleMenuBar, true);
                setSavedMenuPosition(entry, *bar);
                if (entry.role == kRolePopup)
                    popupBar_ = bar;
                break;
            case kRoleActiveMenuAdditions:
                trace(5, "Menu roles is vyxMenuRoleActiveMenuAdditions");
                failure = 13131;
                bar = &bars.activeMenuBar();
                break;
            default:
                trace(5, "Menu roles is vyxMenuRoleCmdBarAdditions");
                failure = 13130;
                bar = &bars.item(entry.caption);
                break;
            }
            failure = 13140;
            bar->setVisible(true);
            Controls& controls = bar->controls();
            // buildOutMenu has already traced its own failure, so the loop just ends here.
            if (FAILED(buildOutMenu(controls, entry.rootMenu)))
                break;
        } catch (const HostError& e) {
            reportError(failure, e.hr, true);
            break;
        }
    }
}

// Adds the controls of one menu and recurses into its submenus. A control with the same caption is
// taken over if it is of the right kind; one of another kind ends the build with E_FAIL. A host
// error is traced with the step it happened in and returned.
HRESULT AppResponse::buildOutMenu(Controls& controls, int menu)
{
    std::vector<MenuTableEntry>& entries = menus_[menu];
    for (int i = 0; i < kMenuEntryCount && entries[i].type != kEntryEnd; ++i) {
        MenuTableEntry& entry = entries[i];
        // A separator makes no control of its own: it is shown as a group start on the entry after
        // it, so one at the end of a menu has no effect.
        const bool groupStart = i > 0 && entries[i - 1].type == kEntrySeparator;
        const char* step = "Could not add menu button.";
        try {
            if (entry.type == kEntryCommand || entry.type == kEntryUserCommand) {
                Control* control = controls.find(entry.caption);
                if (control) {
                    if (control->type() != kControlButton) {
                        trace(1, "control type not equal to msoControlButton. [HRESULT: 0x%X]", 0x80004005u);
                        reportError(13100, E_FAIL, true);
                        return E_FAIL;
                    }
                } else {
                    int before = entry.position;
                    // A position past the end is brought back to just after the last control: with
                    // 3 controls, position 5 becomes 4, while position 3 stays.
                    if (controls.count() < before)
                        before = controls.count() + 1;
                    control = &controls.add(kControlButton, before, true);
                    step = "Could not put Label on popup.";
                    control->setCaption(entry.caption);
                    step = "Could not enable popup.";
                    control->setEnabled(true);
                    step = "Could not make popup visible.";
                    control->setVisible(true);
                }
                step = "Could not begin group on popup.";
                if (groupStart)
                    control->setBeginGroup(true);
                // The picture goes onto the button itself; the clipboard
                // stays the user's.
                step = "Could not set the button's picture.";
                std::string picture = iconFile("VYXDMCMD_ICON_" + std::to_string(entry.command.cmdId));
                // Commands without a picture of their own get the default one. If that file is
                // missing too, the button goes without.
                if (picture.empty())
                    picture = iconFile(std::to_string(kDefaultButtonPicture));
                control->setStyle(kButtonIconAndCaption);
                if (!picture.empty())
                    control->setPicture(picture);
                // The pointer lets unadviseMenu disconnect this button later, and together with
                // the id it lets getCmdFromId find the entry for a click without a tag.
                entry.control = control;
                entry.controlId = control->id();
                step = "Could not set the button's tag.";
                control->setParameter(buildParameter(entry.command.cmdId));
                // The tag holds indexes into menus_, so it is good only while the tables keep the
                // layout the button was built from.
                control->setTag(buildTag(menu, i));
                // The handler captures this, so the button has to be disconnected before the
                // response object goes away.
                control->setClickHandler(
                    [this](Control& clicked, bool& cancelDefault) { handleButtonClick(clicked, cancelDefault); });
            } else if (entry.type == kEntrySubmenu) {
                trace(5, "Command type is menu item.");
                Control* control = controls.find(entry.caption);
                if (control) {
                    if (control->type() != kControlPopup) {
                        trace(1, "control type does not match msoControlPopup. [HRESULT: 0x%X]", 0x80004005u);
                        reportError(13100, E_FAIL, true);
                        return E_FAIL;
                    }
                } else {
                    step = "Could not add menu popup.";
                    const int count = controls.count();
                    // An empty list takes the popup without a position. Otherwise the position is
                    // held to the number of controls: with 3 there, position 5 is passed as 3.
                    if (count > 0)
                        control = &controls.add(kControlPopup, std::min(entry.position, count), true);
                    else
                        control = &controls.add(kControlPopup, std::nullopt, true);
                }
                step = "Could not put Label on popup.";
                control->setCaption(entry.caption);
                step = "Could not begin group on popup.";
                if (groupStart)
                    control->setBeginGroup(true);
                step = "Could not enable popup.";
                control->setEnabled(true);
                step = "Could not make popup visible.";
                control->setVisible(true);
                entry.control = control;
                entry.controlId = control->id();
                step = "Could not get Popup controls.";
                Controls& inner = control->controls();
                if (HRESULT hr = buildOutMenu(inner, entry.submenu); FAILED(hr))
                    return hr;
            }
        } catch (const HostError& e) {
            trace(1, "%s [HRESULT: 0x%X]", step, static_cast<unsigned>(e.hr));
            return e.hr;
        }
    }
    return S_OK;
}

// Undoes buildOutMenu, going down into submenus first. The first host error stops it and is
// returned, leaving the later entries connected.
HRESULT AppResponse::unadviseMenu(int menu)
{
    std::vector<MenuTableEntry>& entries = menus_[menu];
    for (int i = 0; i < kMenuEntryCount && entries[i].type != kEntryEnd; ++i) {
        MenuTableEntry& entry = entries[i];
        try {
            // An entry that was never built, or was already disconnected, has a null control and
            // is passed over, so this also works after a build that stopped halfway and can be
            // repeated.
            if ((entry.type == kEntryCommand || entry.type == kEntryUserCommand) && entry.control) {
                entry.control->setClickHandler({});
                entry.control->reset();
                entry.control = nullptr;
            } else if (entry.type == kEntrySubmenu) {
                if (HRESULT hr = unadviseMenu(entry.submenu); FAILED(hr))
                    return hr;
                entry.control = nullptr;
            }
        } catch (const HostError& e) {
            return e.hr;
        }
    }
    return S_OK;
}

// Turning it on marks the host's File Open buttons with the suite's command, unless the
// configuration cannot be read or forbids it. Turning it off disconnects and resets the one button
// that got the handler.
void AppResponse::redirectFileOpen(bool on)
{
    if (!on) {
        if (fileOpenRedirected_ && fileOpenHandler_) {
            try {
                // An error here is dropped on purpose: the pointer and the flag are cleared below
                // either way, so the take-down goes on.
                fileOpenHandler_->setClickHandler({});
                fileOpenHandler_->reset();
            } catch (const HostError&) {
            }
        }
        fileOpenHandler_ = nullptr;
        fileOpenRedirected_ = false;
        return;
    }
    // A separate copy is read so that cfg_, which getMenus filled, stays as it is.
    auto cfg = std::make_unique<AppIntegrationCfg>();
    if (FAILED(getLibAndAppIntg(nullptr, cfg.get())) || (cfg->area.linked.dwFlags2 & kOptionNoFileOpen))
        return;
    fileOpenHandler_ = nullptr;
    std::vector<Control*> found;
    try {
        found = app().commandBars().findControls(kControlButton, kFileOpenControlId);
    } catch (const HostError&) {
        traceError(__LINE__, "Could find msoControlButton");
        return;
    }
    for (Control* control : found) {
        try {
            // No tag is set on these buttons. With an empty tag, handleButtonClick reads the
            // command from this parameter instead.
            control->setParameter(buildParameter(kFileOpenCommand));
            // Each button found gets the parameter but only one gets the click handler. If
            // connecting throws, fileOpenHandler_ is still null and the next button is tried.
            if (!fileOpenHandler_) {
                control->setClickHandler(
                    [this](Control& clicked, bool& cancelDefault) { handleButtonClick(clicked, cancelDefault); });
                fileOpenHandler_ = control;
            }
        } catch (const HostError&) {
            traceError(__LINE__, "Failed to create button handler object");
        }
    }
    fileOpenRedirected_ = true;
}

// Writes the place of a floating bar to the ini file, under keys made of a text for this host and
// the bar's caption. A bar the host no longer has is traced, and the take-down continues.
void AppResponse::saveMenuPosition(const TopLevelEntry& entry)
{
    if (entry.position != kBarFloating)
        return;
    try {
        CommandBar& bar = app().commandBars().item(entry.caption);
        const std::string left = std::to_string(bar.left()), top = std::to_string(bar.top());
        plat::profileWriteString(kMenusSection, (text(traits_.menuLeftKeyText) + entry.caption).c_str(), left.c_str(),
                                 kDesktopIni);
        plat::profileWriteString(kMenusSection, (text(traits_.menuTopKeyText) + entry.caption).c_str(), top.c_str(),
                                 kDesktopIni);
    } catch (const HostError& e) {
        trace(1, "Failed to get CommandBars. [HRESULT: 0x%X]", static_cast<unsigned>(e.hr));
    }
}

void AppResponse::setSavedMenuPosition(const TopLevelEntry& entry, CommandBar& bar)
{
    if (entry.position != kBarFloating)
        return;
    char left[32] = {}, top[32] = {};
    plat::profileGetString(kMenusSection, (text(traits_.menuLeftKeyText) + entry.caption).c_str(), "0", left,
                           sizeof left, kDesktopIni);
    plat::profileGetString(kMenusSection, (text(traits_.menuTopKeyText) + entry.caption).c_str(), "0", top,
                           sizeof top, kDesktopIni);
    const int x = std::atoi(left), y = std::atoi(top);
    // Both values must be above 0. Missing keys read as "0" and text that is no number converts to
    // 0, so the bar then stays where the host put it; 120 with 0 is not applied either.
    if (x > 0 && y > 0) {
        bar.setLeft(x);
        bar.setTop(y);
    }
}

std::string AppResponse::buildTag(int menu, int entry) const { return office::buildTag(menu, entry); }

// Only the menus in use are searched, each up to its end marker, and an entry counts only while it
// has a live control, so the id of a disconnected button does not match. Gives null when nothing
// matches.
const MenuTableEntry* AppResponse::getCmdFromId(int controlId) const
{
    for (int m = 0; m < menuCounter_; ++m)
        for (const MenuTableEntry& entry : menus_[m]) {
            if (entry.type == kEntryEnd)
                break;
            if (entry.control && entry.controlId == controlId)
                return &entry;
        }
    return nullptr;
}

// Works out the command in two stages, from the tag if there is one and otherwise from the
// parameter or the control's id. It then checks for a document and a library before dispatching.
// Host errors from any of this end here in the error box.
void AppResponse::handleButtonClick(Control& control, bool& cancelDefault)
{
    try {
        const std::string tag = control.tag(), parameter = control.parameter();
        trace(5, "Tag [%s]", tag.c_str());
        trace(5, "Param [%s]", parameter.c_str());
        CommandData command;
        switch (TagReading reading = readTag(tag); reading.kind) {
        case TagReading::kMenuEntry:
            // The tag's numbers come back as text from the host, so they are checked against the
            // loaded tables before they index anything; the menu is tested first because the entry
            // test reads from it.
            if (reading.menu < 0 || reading.menu >= menuCounter_ || reading.entry < 0 ||
                reading.entry >= kMenuEntryCount || menus_[reading.menu][reading.entry].type == kEntryEnd) {
                reportError(13105, E_FAIL, true);
                return;
            }
            command = menus_[reading.menu][reading.entry].command;
            // A user-defined command always goes to the client, whatever
            // its number.
            if (menus_[reading.menu][reading.entry].type == kEntryUserCommand) {
                // This goes out ahead of the document and library checks below, so the document
                // passed may be null.
                appIntVyxCmdFunc(app().activeDocument(), command);
                return;
            }
            break;
        case TagReading::kNotSuite:
            reportError(13105, E_FAIL, true);
            return;
        case TagReading::kEmpty: {
            const int id = control.id();
            // The parameter is tried first and yields just the command number. The lookup by id is
            // the fallback and brings the entry's texts along as well.
            if (std::optional<LONG> cmd = readParameter(parameter)) {
                command.cmdId = *cmd;
            } else if (const MenuTableEntry* entry = getCmdFromId(id)) {
                command = entry->command;
            } else {
                reportError(13105, E_FAIL, true);
                return;
            }
            break;
        }
        }
        Document* document = app().activeDocument();
        // What works on the document in front says so when there is none,
        // rather than doing nothing (a command sent with no document).
        const bool onTheDocument = command.cmdId == kCmdAdd || command.cmdId == kCmdCheckin ||
                                   command.cmdId == kCmdInsertEmbedded || command.cmdId == kCmdInsertLinked;
        if (onTheDocument && !document) {
            ask(command.cmdId == kCmdCheckin ? 13171 : 13170, 13101, plat::MB_OK | plat::MB_ICONINFORMATION);
            return;
        }
        // After a logout the library's commands would fail or show what
        // the last session left; the host's own Open goes on without one.
        if (command.cmdId != kFileOpenCommand && !libraryForCommand())
            return;
        // Returning with cancelDefault untouched lets the host's own Open dialog run.
        if (command.cmdId == kFileOpenCommand && !appIntHasActiveLib(0, false))
            return;
        switch (command.cmdId) {
        case kCmdAdd:
            if (document)
                fileSave(*document, vyxAppIntOpCmdAddDocument);
            break;
        case kCmdCheckin:
            if (document)
                fileSave(*document, vyxAppIntOpCmdCheckin);
            break;
        case 11:
        case 12:
            fileOpen(vyxAppIntOpCmdCheckout, false, false);
            break;
        case 13:
        case 14:
        case 42:
            fileOpen(vyxAppIntOpCmdCopy, false, false);
            break;
        case kCmdInsertEmbedded:
            if (document)
                oleInsert(*document, false);
            break;
        case kCmdInsertLinked:
            if (document)
                oleInsert(*document, true);
            break;
        case kFileOpenCommand: {
            auto cfg = std::make_unique<AppIntegrationCfg>();
            const bool read = SUCCEEDED(getLibAndAppIntg(nullptr, cfg.get()));
            // The result of fileOpen decides whether the host's own Open is held back. If the
            // configuration could not be read, the option to ask about a copy counts as off.
            // Should fileOpen throw, cancelDefault keeps the value it came in with.
            cancelDefault =
                fileOpen(vyxAppIntOpCmdCheckout, true, read && (cfg->area.linked.dwFlags2 & kOptionAskCopy));
            break;
        }
        default:
            // Commands without a case of their own are passed on whole, with the document if one
            // is open.
            appIntVyxCmdFunc(document, command);
            break;
        }
    } catch (const HostError& e) {
        showHostError(e);
    }
}

} // namespace office
