// integration/office/outlook/handler.cpp — one window of the mail client: the
// configuration it reads, its bars and their clicks, and the item's close and
// send.

#include "integration/office/outlook/outlook.h"
#include "integration/office/outlook/maildialogs.h"

#include "core/objects/records/clientcfgrecords.h"
#include "integration/office/framework/readers.h"
#include "platform/tracelog.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <charconv>
#include <cstring>

namespace outlook {

namespace {

constexpr LONG kCmdOpen = -23;
constexpr UINT kMbQuestion = plat::MB_YESNO | plat::MB_ICONQUESTION;

const office::HostTraits kMailTraits = {kAppTypeMail, kHostDocMail, "Outlook", 13101, 13301, 18031, 18032,
                                        plat::MB_ICONSTOP, false};

template <class T>
T fieldAt(const AppIntegrationCfg& cfg, std::size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&cfg) + offset, sizeof value);
    return value;
}

std::string textAt(const AppIntegrationCfg& cfg, std::size_t offset, std::size_t size)
{
    const char* p = reinterpret_cast<const char*>(&cfg) + offset;
    return std::string(p, strnlen(p, size));
}

// "<window>:<menu>:<entry>:" and the marker.
struct WindowTag {
    bool read = false;
    int window = 0, menu = 0, entry = 0;
};

WindowTag readWindowTag(const std::string& tag)
{
    WindowTag t;
    const char* p = tag.data();
    const char* end = p + tag.size();
    int* fields[] = {&t.window, &t.menu, &t.entry};
    for (int* f : fields) {
        auto [next, ec] = std::from_chars(p, end, *f);
        if (ec != std::errc() || next == end || *next != ':' || *f < 0)
            return {};
        p = next + 1;
    }
    t.read = true;
    return t;
}

} // namespace

bool supportedClass(int itemClass) { return typeCodeOfClass(itemClass) != 0; }

int typeCodeOfClass(int itemClass)
{
    for (const ItemKind& k : kItemKinds)
        if (k.itemClass == itemClass)
            return k.typeCode;
    return 0;
}

// ---- the per-window menus --------------------------------------------------------------

HandlerMenus::HandlerMenus(Handler& handler, const office::ClientApi& api)
    : AppResponse(kMailTraits, api), handler_(handler)
{
}

std::string HandlerMenus::buildTag(int menu, int entry) const
{
    return std::to_string(handler_.tag()) + ":" + std::to_string(menu) + ":" + std::to_string(entry) + ":" +
           office::kControlMarker;
}

void HandlerMenus::handleButtonClick(office::Control& control, bool& cancelDefault)
{
    handler_.handleButtonClick(control, cancelDefault);
}

// ---- the handler -------------------------------------------------------------------------

Handler::Handler(MailResponse& owner, const office::ClientApi& api)
    : owner_(owner), api_(api), cfg_(std::make_unique<AppIntegrationCfg>()),
      menus_(std::make_unique<HandlerMenus>(*this, api))
{
    std::memset(static_cast<void*>(cfg_.get()), 0, sizeof *cfg_);
}

Handler::~Handler() = default;

uint32_t Handler::optionWord() const { return fieldAt<uint8_t>(*cfg_, kCfgOptionWord); }

HRESULT Handler::init(void* window, int tag, std::shared_ptr<Handler>* holder, int container)
{
    office::LibraryNames names;
    if (FAILED(api_.libAndAppIntg(&names, cfg_.get(), kAppTypeMail)))
        return E_FAIL;
    for (int i = 0; i < kDocTypeCount; ++i) {
        const std::size_t at = kCfgDocTypes + kCfgDocTypeSize * i;
        docTypes_[i].rule.word = fieldAt<uint32_t>(*cfg_, at);
        docTypes_[i].nameTemplate = textAt(*cfg_, at + kCfgDocTypeTemplate, 261);
    }
    const uint32_t attachWord = fieldAt<uint32_t>(*cfg_, kCfgAttachmentWord);
    attachMode_ = attachWord & 0x7;
    pointerFileSetting_ = (attachWord >> 3) & 0x7;
    saveFolder_ = textAt(*cfg_, kCfgSaveFolder, kCfgSaveFolderSize);
    closing_ = sending_ = false;
    if (!window || tag < 0 || tag >= kHandlerSlots || !holder ||
        (container != kContainerExplorer && container != kContainerInspector))
        return E_INVALIDARG;
    tag_ = tag;
    holder_ = holder;
    container_ = container;
    app_ = owner_.app();
    // Whatever fails from here leaves the window as the handler found it.
    auto undo = [this] {
        if (advisedItem_)
            advisedItem_->advise(nullptr);
        advisedItem_ = nullptr;
        item_ = nullptr;
        inspector_ = nullptr;
        explorer_ = nullptr;
    };
    try {
        office::CommandBars* bars = nullptr;
        if (container == kContainerInspector) {
            inspector_ = static_cast<mail::Inspector*>(window);
            mail::Item* current = nullptr;
            try {
                current = inspector_->currentItem();
            } catch (const HostError&) {
            }
            itemClass_ = current ? current->itemClass() : mail::kClassNone;
            if (!supportedClass(itemClass_)) {
                undo();
                return E_NOTIMPL;
            }
            item_ = current;
            advanceDocType();
            item_->advise(this);
            advisedItem_ = item_;
            if (inspector_->isWordMail()) {
                QanTraceLog log("Handler");
                plat::traceError(log, "Handler", 190, "MS Word is not supported as an editor for Outlook.");
                plat::traceError(log, "Handler", 191,
                                 "Command bars will not be integrated into this container. Use Outlook as the editor "
                                 "to have integrated commandbars in this container.");
                undo();
                return E_FAIL;
            }
            bars = inspector_->commandBars();
        } else {
            explorer_ = static_cast<mail::Explorer*>(window);
            bars = explorer_->commandBars();
        }
        if (!bars) {
            owner_.reportError(13129, E_FAIL, false);
            undo();
            return E_FAIL;
        }
        if (FAILED(getMenus())) {
            owner_.reportError(13147, 1, true);
            undo();
            return E_FAIL;
        }
        configureMenus(true, bars);
        if (inspector_)
            inspector_->advise(this);
        else
            explorer_->advise(this);
        windowAdvised_ = true;
        return S_OK;
    } catch (const HostError& e) {
        owner_.reportError(13129, e.hr, false);
        undo();
        return e.hr;
    }
}

void Handler::advanceDocType()
{
    docType_ = -1;
    const int code = typeCodeOfClass(itemClass_);
    for (int i = 0; i < kDocTypeCount && code; ++i)
        if (docTypes_[i].rule.itemTypeCode() == code) {
            docType_ = i;
            return;
        }
}

void Handler::releaseHandler()
{
    std::shared_ptr<Handler> keep = holder_ && *holder_ ? *holder_ : nullptr;
    try {
        if (windowAdvised_) {
            if (inspector_)
                inspector_->advise(nullptr);
            else if (explorer_)
                explorer_->advise(nullptr);
        }
        // The item the sink went to, even when the handler let go of it.
        if (advisedItem_)
            advisedItem_->advise(nullptr);
    } catch (const HostError&) {
    }
    windowAdvised_ = false;
    advisedItem_ = nullptr;
    item_ = nullptr;
    inspector_ = nullptr;
    explorer_ = nullptr;
    app_ = nullptr;
    if (holder_)
        holder_->reset();   // the table's reference; keep holds this until the caller returns
    holder_ = nullptr;
}

// ---- events -------------------------------------------------------------------------------

void Handler::windowClose()
{
    std::shared_ptr<Handler> keep = shared_from_this();
    try {
        if (inspector_ || explorer_)
            releaseHandler();
    } catch (const HostError& e) {
        owner_.showComError(e);
    }
}

void Handler::itemClose(bool& cancel)
{
    std::shared_ptr<Handler> keep = shared_from_this();
    try {
        if (closing_)
            return;
        if (sending_) {
            releaseHandler();
            return;
        }
        if (api_.desktopIsRunning() != 0)
            return;
        if (optionWord() & office::kOptionNoCloseHandling) {
            releaseHandler();
            return;
        }
        const std::string caption = inspector_ ? inspector_->caption() : std::string();
        if (owner_.ask(13143, kMbQuestion, {caption}) == plat::IDYES) {
            if (!saveItem()) {
                cancel = true;
                return;
            }
        }
        // On No the item closes as the mail host closes it itself, which asks
        // about changes the user made and did not save.
        if (inspector_)
            configureMenus(false, inspector_->commandBars());
        if (inspector_)
            releaseHandler();
    } catch (const HostError& e) {
        owner_.showComError(e);
    }
}

void Handler::itemSend(bool& cancel)
{
    std::shared_ptr<Handler> keep = shared_from_this();
    try {
        const std::string caption = inspector_ ? inspector_->caption() : std::string();
        sending_ = true;
        bool save = false;
        if (docType_ != -1) {
            const int rule = docTypes_[docType_].rule.saveOnSendRule();
            save = rule == 2 || (rule == 1 && owner_.ask(13315, kMbQuestion, {caption}) == plat::IDYES);
        }
        if (checkAttachmentsOnSend()) {
            cancel = true;
            sending_ = false;
            return;
        }
        if (save) {
            if (!saveItem()) {
                cancel = true;
                sending_ = false;
                return;
            }
            releaseHandler();
            return;
        }
        if (optionWord() & office::kOptionNoCloseHandling)
            releaseHandler();
    } catch (const HostError& e) {
        owner_.showComError(e);
    }
}

bool Handler::checkAttachmentsOnSend()
{
    mail::Item* item = itemOfKind();
    if (!item)
        return false;
    const int count = item->attachments().count();
    if (docType_ == -1)
        return false;
    if (docTypes_[docType_].rule.sendCheckRule() == 1 && count >= 1) {
        SendCheckDialog dialog(owner_);
        return dialog.doModal(plat::activeWindow()) != plat::IDOK;
    }
    return false;
}

mail::Item* Handler::itemOfKind()
{
    if (!item_ || !supportedClass(itemClass_)) {
        owner_.reportError(13313, E_FAIL, true);
        return nullptr;
    }
    return item_;
}

// ---- menus --------------------------------------------------------------------------------

HRESULT Handler::getMenus()
{
    HandlerMenus& m = *menus_;
    m.counter() = 0;
    m.top().clear();
    appliesTo_.clear();
    office::LibraryNames names;
    if (FAILED(api_.libAndAppIntg(&names, nullptr, kAppTypeMail)))
        return E_FAIL;
    for (int i = 0; i < kCfgMenuDefinitionCount; ++i) {
        const std::size_t at = kCfgMenuDefinitions + kCfgMenuDefinitionSize * i;
        const std::string menuName = textAt(*cfg_, at + 12, 65);
        if (menuName.empty())
            continue;
        office::TopLevelEntry entry;
        entry.caption = textAt(*cfg_, at + 77, 71);
        if (FAILED(m.getSubMenu(names, menuName.c_str(), &entry.rootMenu)))
            return E_FAIL;
        const office::RoleAndPosition place =
            office::roleOfMenuDefinition(fieldAt<int32_t>(*cfg_, at), fieldAt<int32_t>(*cfg_, at + 4));
        entry.role = place.role;
        entry.position = place.position;
        m.top().push_back(std::move(entry));
        appliesTo_.push_back(fieldAt<int32_t>(*cfg_, at + 8));
    }
    if (!m.top().empty())
        getAddOns();
    return S_OK;
}

void Handler::getAddOns()
{
    HandlerMenus& m = *menus_;
    const bool inspector = container_ == kContainerInspector;
    const bool saveCommand =
        !inspector || (docType_ != -1 && !docTypes_[docType_].rule.noAttachmentsCommand());
    const bool attachCommand = attachMode_ != 1 && inspector;
    if ((!saveCommand && !attachCommand) || m.counter() >= office::kMenuCount)
        return;
    office::TopLevelEntry entry;
    entry.caption = owner_.text(13151);
    const office::RoleAndPosition place = office::roleOfAddOns(fieldAt<int32_t>(*cfg_, kCfgAddOnsRole),
                                                               fieldAt<int32_t>(*cfg_, kCfgAddOnsAdditions));
    entry.role = place.role;
    entry.position = place.position;
    entry.rootMenu = m.counter()++;
    std::vector<office::MenuTableEntry>& entries = m.menu(entry.rootMenu);
    entries.assign(office::kMenuEntryCount, office::MenuTableEntry{});
    int at = 0;
    const auto add = [&](UINT caption, LONG cmd, int position) {
        entries[at].caption = owner_.text(caption);
        entries[at].type = office::kEntryCommand;
        entries[at].command.cmdId = cmd;
        entries[at++].position = position;
    };
    if (saveCommand)
        add(13340, 76, 1);
    if (attachCommand)
        add(13341, 77, 2);
    m.top().push_back(std::move(entry));
    appliesTo_.push_back(0);
}

bool Handler::appliesTo(int value) const
{
    const bool inspector = container_ == kContainerInspector;
    switch (value) {
    case 2: return container_ == kContainerExplorer;
    case 3: return inspector;
    case 4: return inspector && itemClass_ == mail::kClassAppointment;
    case 5: return inspector && itemClass_ == mail::kClassContact;
    case 6: return inspector && itemClass_ == mail::kClassDistList;
    case 7: return inspector && itemClass_ == mail::kClassJournal;
    case 8: return inspector && itemClass_ == mail::kClassMail;
    case 9: return inspector && itemClass_ == mail::kClassTask;
    default: return true;
    }
}

bool Handler::needsSelection(LONG cmdId)
{
    switch (cmdId) {
    case 4: case 10: case 74: case 75: case 76: case 77: case 78: return true;
    default: return false;
    }
}

void Handler::configureMenus(bool build, office::CommandBars* bars)
{
    HandlerMenus& m = *menus_;
    const std::vector<office::TopLevelEntry>& top = m.top();
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (!appliesTo(appliesTo_[i]))
            continue;
        const office::TopLevelEntry& entry = top[i];
        if (!build) {
            if (FAILED(m.unadviseMenu(entry.rootMenu)))
                break;
            continue;
        }
        if (!bars)
            return;
        UINT failure = 13132;
        try {
            office::CommandBar* bar = nullptr;
            switch (entry.role) {
            case office::kRoleMenuBar:
            case office::kRolePopup:
            case office::kRoleCmdBar:
                bar = &bars->add(entry.caption, entry.position, entry.role == office::kRoleMenuBar, true);
                break;
            case office::kRoleActiveMenuAdditions:
                failure = 13131;
                bar = &bars->activeMenuBar();
                break;
            default:
                failure = 13130;
                bar = &bars->item(entry.caption);
                break;
            }
            failure = 13140;
            bar->setVisible(true);
            if (HRESULT hr = m.buildOutMenu(bar->controls(), entry.rootMenu); FAILED(hr)) {
                owner_.reportError(failure, hr, true);
                break;
            }
        } catch (const HostError& e) {
            owner_.reportError(failure, e.hr, true);
            break;
        }
    }
}

void Handler::handleButtonClick(office::Control& control, bool& cancelDefault)
{
    std::shared_ptr<Handler> keep = shared_from_this();
    try {
        HandlerMenus& m = *menus_;
        const std::string tag = control.tag(), parameter = control.parameter();
        office::CommandData command;
        bool userCommand = false;
        const WindowTag t = readWindowTag(tag);
        if (t.read) {
            if (tag.find(office::kControlMarker) == std::string::npos || t.menu >= m.counter() ||
                t.entry >= office::kMenuEntryCount || m.menu(t.menu)[t.entry].type == office::kEntryEnd) {
                owner_.reportError(13105, E_FAIL, true);
                return;
            }
            if (t.window != tag_)
                return;   // another window's button
            command = m.menu(t.menu)[t.entry].command;
            userCommand = m.menu(t.menu)[t.entry].type == office::kEntryUserCommand;
        } else if (!tag.empty()) {
            owner_.reportError(13105, E_FAIL, true);
            return;
        } else if (std::optional<LONG> cmd = office::readParameter(parameter)) {
            command.cmdId = *cmd;
        } else if (const office::MenuTableEntry* entry = m.getCmdFromId(control.id())) {
            command = entry->command;
        } else {
            owner_.reportError(13105, E_FAIL, true);
            return;
        }
        if (userCommand) {
            vyxCmdFunc(command);
            return;
        }
        if (command.cmdId == kCmdOpen) {
            executeCommand(command, cancelDefault);
            return;
        }
        if (explorer_) {
            mail::Selection* selection = nullptr;
            int count = 0;
            try {
                selection = &explorer_->selection();
                count = selection->count();
            } catch (const HostError&) {
                count = 0;
            }
            if (count == 0) {
                if (needsSelection(command.cmdId)) {
                    owner_.reportError(13316, E_FAIL, true);
                    return;
                }
                executeCommand(command, cancelDefault);
                return;
            }
            for (int i = 1; i <= count;) {
                item_ = &selection->item(i);
                itemClass_ = item_->itemClass();
                if (supportedClass(itemClass_)) {
                    advanceDocType();
                    executeCommand(command, cancelDefault);
                } else if (owner_.reportQuestion(13333, E_FAIL) != plat::IDOK) {
                    item_ = nullptr;
                    break;
                }
                const int now = selection->count();
                item_ = nullptr;
                // A command that took its item out of the selection leaves the
                // next one at the same index.
                if (now == count)
                    ++i;
                count = now;
            }
            return;
        }
        if (inspector_)
            executeCommand(command, cancelDefault);
    } catch (const HostError& e) {
        owner_.showComError(e);
    }
}

void Handler::executeCommand(const office::CommandData& command, bool& cancelDefault)
{
    switch (command.cmdId) {
    case 4:
        if (docType_ != -1)
            saveItem();
        break;
    case 13: openFromLibrary(vyxAppIntOpCmdCopy, false, false); break;
    case 14: openFromLibrary(vyxAppIntOpCmdCopy2, false, false); break;
    case 74:
    case 75: break;
    case 76: saveAttachments(); break;
    case 77: attachLibraryDocuments(); break;
    case kCmdOpen: cancelDefault = openFromLibrary(vyxAppIntOpCmdCopy2, true, optionWord() & 0x2); break;
    default: vyxCmdFunc(command); break;
    }
}

} // namespace outlook
