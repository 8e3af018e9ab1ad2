// client/messages/contacts.cpp — the message view's contact lists: the
// model, the list of lists and the members the messenger reports.

#include "client/messages/contacts.h"

#include "platform/bstr.h"
#include "platform/variant.h"

#include <strings.h>

#include <cstdlib>

namespace msgvw {

namespace {

constexpr const char* kBuddyListName = "Buddy List";
constexpr const char* kUnlistedName = "ManualList";

bool sameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A peer's text as the view holds it: at most max bytes.
std::string bounded(const std::string& text, std::size_t max) { return text.substr(0, std::min(text.size(), max)); }

bool holdsEntry(const CNodeList* container, const CContactEntry* entry)
{
    if (!container)
        return false;
    for (const CListNode& n : container->nodes())
        if (n.entry == entry)
            return true;
    return false;
}

} // namespace

// ---- CNodeList -----------------------------------------------------------------------

CNodeList::~CNodeList()
{
    if (owns_)
        for (CListNode& n : nodes_)
            delete n.entry;
}

CListNode& CNodeList::append(CContactEntry* entry)
{
    nodes_.push_back(CListNode{entry});
    return nodes_.back();
}

CListNode* CNodeList::find(const CContactEntry* entry)
{
    for (CListNode& n : nodes_)
        if (n.entry == entry)
            return &n;
    return nullptr;
}

void CNodeList::remove(const CContactEntry* entry)
{
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
        if (it->entry == entry) {
            if (owns_)
                delete it->entry;
            nodes_.erase(it);
            return;
        }
}

// ---- The model -------------------------------------------------------------------------

ContactModel::ContactModel() { resetUnlistedRecipients(); }
ContactModel::~ContactModel()
{
    // Groups refer to entries the lists own: they go first.
    for (auto& g : groups_)
        g.reset();
}

void ContactModel::parseListOfLists(const std::string& text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(kListSeparator, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const std::size_t nameEnd = item.find(kListFieldSeparator);
        if (nameEnd == std::string::npos || nameEnd == 0)
            continue;
        const std::size_t typeEnd = item.find(kListFieldSeparator, nameEnd + 1);
        const std::string typeText = item.substr(nameEnd + 1, typeEnd == std::string::npos ? std::string::npos
                                                                                          : typeEnd - nameEnd - 1);
        const LONG type = std::atol(typeText.c_str());
        const bool active = typeEnd != std::string::npos && typeEnd + 1 < item.size() && item[typeEnd + 1] == '1';
        if (type != 0)
            addContactList(item.substr(0, nameEnd), type, {}, active);
    }
    for (const auto& l : lists_)
        if (l && l->listType == kBuddyListType)
            return;
    addContactList(kBuddyListName, kBuddyListType, {}, true);
}

std::string ContactModel::listOfListsText() const
{
    std::string text;
    for (const auto& l : lists_) {
        if (!l || l->editState == kRemoved)
            continue;
        if (!text.empty())
            text += kListSeparator;
        text += l->name + kListFieldSeparator + std::to_string(l->listType) + kListFieldSeparator +
                (l->active ? '1' : '0');
    }
    return text;
}

bool ContactModel::addContactList(const std::string& name, LONG type, const std::string& description, bool active)
{
    // A separator in a name would split or shift the list of lists.
    if (name.empty() || name.size() > kContactTextChars ||
        name.find_first_of(std::string{kListSeparator, kListFieldSeparator}) != std::string::npos)
        return false;
    for (auto& slot : lists_) {
        if (slot)
            continue;
        slot = std::make_unique<CContactList>();
        slot->name = name;
        slot->description = bounded(description, kContactTextChars);
        slot->listType = type;
        slot->active = active;
        slot->previousActive = active;
        slot->stored = isStoredListType(type) ? 1 : 0;
        if (slot->stored && messenger_) {
            messenger_->InitList(static_cast<SHORT>(type));
            if (active)
                messenger_->UpdateList(static_cast<SHORT>(type), VARIANT_TRUE);
        }
        return true;
    }
    return false;
}

void ContactModel::removeContactList(int slot, bool alsoOnMessenger)
{
    std::unique_ptr<CContactList>& l = lists_[static_cast<std::size_t>(slot)];
    if (!l)
        return;
    if (alsoOnMessenger && l->stored && messenger_)
        messenger_->DeleteList(static_cast<SHORT>(l->listType));
    if (l->entries) {
        for (auto& g : groups_) {
            if (!g)
                continue;
            if (!g->members || g->members->empty()) {
                if (g->listType == l->listType)
                    g.reset();
                continue;
            }
            for (auto it = g->members->nodes().begin(); it != g->members->nodes().end();)
                it = holdsEntry(l->entries.get(), it->entry) ? g->members->nodes().erase(it) : std::next(it);
            if (g->members->empty())
                g.reset();
        }
    }
    l.reset();
}

void ContactModel::removeAllContactLists()
{
    for (int slot = 0; slot < kContactListSlots; ++slot)
        removeContactList(slot, true);
}

void ContactModel::onListEntry(LONG listType, LONG userType, LONG userStatus, LONG groupType,
                               const std::string& groupName, const std::string& userId, const std::string& userName,
                               const std::string& nickname)
{
    if (syncing_) {
        held_.push_back({listType, userType, userStatus, groupType, groupName, userId, userName, nickname});
        return;
    }
    CContactList* l = nullptr;
    for (auto& slot : lists_)
        if (slot && slot->active && slot->listType == listType) {
            l = slot.get();
            break;
        }
    if (!l)
        return;
    CContactEntry* user = nullptr;
    if (userType != 0) {
        const std::string id = bounded(userId, kContactTextChars);
        if (l->entries)
            for (CListNode& n : l->entries->nodes())
                if (n.entry->kind != 0 && sameText(n.entry->id, id)) {
                    user = n.entry;
                    break;
                }
        if (user) {
            user->status = userStatus;
        } else {
            if (!l->entries)
                l->entries = std::make_unique<CNodeList>(true);
            user = new CContactEntry{id, bounded(userName, kContactTextChars), bounded(nickname, kContactTextChars),
                                     userType, userStatus};
            l->entries->append(user);
        }
    }
    const std::string name = bounded(groupName, kGroupNameChars);
    CContactGroup* group = findGroup(groupType, name);
    if (!group) {
        group = newGroup(name, groupType, listType);
        if (!group)
            return;   // no free group: the member stays in the list alone
        attachGroupToList(*group, *l);
    }
    if (user && !group->members->find(user))
        group->members->append(user);
}

CContactGroup* ContactModel::findGroup(LONG groupType, const std::string& name)
{
    for (auto& g : groups_)
        if (g && g->groupType == groupType && sameText(g->name, name))
            return g.get();
    return nullptr;
}

CContactGroup* ContactModel::newGroup(const std::string& name, LONG groupType, LONG listType)
{
    for (auto& slot : groups_) {
        if (slot)
            continue;
        slot = std::make_unique<CContactGroup>();
        slot->groupType = groupType;
        slot->listType = listType;
        slot->name = bounded(name, kGroupNameChars);
        slot->members = std::make_unique<CNodeList>(false);
        return slot.get();
    }
    return nullptr;
}

void ContactModel::attachGroupToList(CContactGroup& group, CContactList& list)
{
    if (!group.members)
        group.members = std::make_unique<CNodeList>(false);
    if (list.entries) {
        list.editState = kChanged;
    } else {
        list.entries = std::make_unique<CNodeList>(true);
        list.editState = kAdded;
    }
    auto* placeholder = new CContactEntry{};
    group.members->append(placeholder);
    list.entries->append(placeholder);
}

bool ContactModel::listHoldsGroup(const CContactList& list, const CContactGroup& group)
{
    if (!group.members)
        return false;
    for (const CListNode& n : group.members->nodes())
        if (holdsEntry(list.entries.get(), n.entry))
            return true;
    return false;
}

void ContactModel::buildListStorageText(const CContactList& list, VARIANT* storage) const
{
    if (!messenger_ || !list.stored)
        return;
    const auto add = [&](SHORT object, LONG type, const std::string& id, const std::string& name,
                         const std::string& nickname) {
        plat::Bstr i = plat::Bstr::fromUtf8(id), n = plat::Bstr::fromUtf8(name), k = plat::Bstr::fromUtf8(nickname);
        messenger_->AddToListStorageFmt(static_cast<SHORT>(list.listType), object, static_cast<SHORT>(type), i.get(),
                                        n.get(), k.get(), storage);
    };
    constexpr SHORT kGroup = 2, kUser = 1;
    constexpr LONG kPublicGroup = 2;
    for (const auto& g : groups_) {
        if (!g || g->state == kRemoved || !g->members)
            continue;
        bool first = true;
        for (const CListNode& n : g->members->nodes()) {
            if (n.state == kRemoved || !holdsEntry(list.entries.get(), n.entry))
                continue;
            if (first) {
                first = false;
                add(kGroup, g->groupType, g->name, g->name, {});
                if (g->groupType == kPublicGroup)
                    break;
            }
            if (n.entry->kind != 0)
                add(kUser, n.entry->kind, n.entry->id, n.entry->name, n.entry->nickname);
        }
    }
}

std::string ContactModel::syncContactLists(const std::function<bool(LONG, VARIANT*)>& store,
                                           const std::function<void(int)>& failed)
{
    // The store waits pump messages: members reported meanwhile are held.
    struct Hold {
        ContactModel& m;
        explicit Hold(ContactModel& model) : m(model) { m.syncing_ = true; }
        ~Hold()
        {
            m.syncing_ = false;
            std::vector<HeldReport> reports;
            reports.swap(m.held_);
            for (const HeldReport& r : reports)
                m.onListEntry(r.listType, r.userType, r.userStatus, r.groupType, r.groupName, r.userId, r.userName,
                              r.nickname);
        }
    } hold(*this);
    for (int slot = 0; slot < kContactListSlots; ++slot) {
        CContactList* l = lists_[static_cast<std::size_t>(slot)].get();
        if (!l)
            continue;
        if (l->editState == kRemoved) {
            removeContactList(slot, true);
        } else if (l->editState == kUnchanged) {
            if (l->active != l->previousActive && messenger_ && l->stored)
                messenger_->UpdateList(static_cast<SHORT>(l->listType), l->active ? VARIANT_TRUE : VARIANT_FALSE);
            l->previousActive = l->active;
        } else if (l->entries) {
            // Stored first: until the server has the list, the edits stay
            // here (the list is not deleted on the messenger before).
            plat::Variant text;
            buildListStorageText(*l, &text);
            if (!store(l->listType, &text)) {
                failed(slot);
                continue;
            }
            const std::string name = l->name;
            const LONG type = l->listType;
            const bool active = l->active;
            // Made again from the server: the messenger's copy goes too, so
            // that the list is loaded afresh.
            removeContactList(slot, true);
            addContactList(name, type, {}, active);
        }
    }
    return listOfListsText();
}

void ContactModel::resetUnlistedRecipients()
{
    unlisted_ = std::make_unique<CContactList>();
    unlisted_->name = kUnlistedName;
    unlisted_->listType = kUnlistedListType;
    unlisted_->stored = 1;
    unlisted_->entries = std::make_unique<CNodeList>(true);
}

std::string ContactModel::formatContactName(const CContactGroup* group, const CContactEntry* entry,
                                            const std::string& text, bool withGroupPrefix, int nameDisplay)
{
    std::string out;
    if (withGroupPrefix)
        out = "[" + (group ? group->name : std::string(" ")) + "] ";
    if (!entry)
        return out + text;
    if (nameDisplay == 2)
        return out + (!entry->name.empty() ? entry->name : entry->id);
    if (nameDisplay == 3)
        return out + (!entry->nickname.empty() ? entry->nickname : !entry->name.empty() ? entry->name : entry->id);
    return out + entry->id;
}

bool ContactModel::isContactShown(const CListNode& node, bool hideOffline)
{
    return !(hideOffline && node.entry && (node.entry->status == 0 || node.entry->status == 1));
}

bool ContactModel::isChosenInGroup(const CContactGroup& group, const CContactEntry& entry)
{
    if (!group.members)
        return false;
    for (const CListNode& n : group.members->nodes())
        if (n.selected && n.entry && n.entry->chosen && n.entry->kind == entry.kind && sameText(n.entry->id, entry.id))
            return true;
    return false;
}

bool ContactModel::isListedContact(const CListNode& node) const
{
    if (!node.entry || node.entry->kind == 0)
        return false;
    for (const auto& l : lists_)
        if (l && l->active && holdsEntry(l->entries.get(), node.entry))
            return true;
    return false;
}

CListNode* ContactModel::findRecipient(const std::string& text)
{
    if (text.empty())
        return nullptr;
    const auto names = [&](const CContactEntry& e) {
        return sameText(text, e.id) || sameText(text, e.nickname) || sameText(text, e.name);
    };
    CListNode* found = nullptr;
    for (auto& g : groups_) {
        if (!g || !g->members)
            continue;
        for (CListNode& n : g->members->nodes()) {
            if (!isListedContact(n) || !names(*n.entry))
                continue;
            if (n.selected && n.entry->chosen)
                return &n;
            found = &n;
        }
    }
    if (found || !unlisted_ || !unlisted_->entries)
        return found;
    for (CListNode& n : unlisted_->entries->nodes())
        if (n.entry && names(*n.entry))
            return &n;
    return nullptr;
}

CListNode* ContactModel::chooseTypedRecipient(const std::string& typed)
{
    const std::string text = bounded(typed, kContactTextChars);
    if (text.empty())
        return nullptr;
    if (CListNode* n = findRecipient(text)) {
        if (n->entry->chosen)
            return nullptr;
        n->selected = true;
        n->entry->chosen = true;
        return n;
    }
    if (!unlisted_)
        resetUnlistedRecipients();
    CListNode& n = unlisted_->entries->append(new CContactEntry{text, {}, {}, 1, 0});
    n.entry->chosen = true;
    return &n;
}

std::vector<ContactModel::Recipient> ContactModel::recipientsInSendOrder()
{
    std::vector<Recipient> out;
    for (auto& g : groups_)
        if (g && g->members)
            for (CListNode& n : g->members->nodes())
                if (n.selected && n.entry && n.entry->chosen)
                    out.push_back({g.get(), n.entry});
    if (unlisted_ && unlisted_->entries)
        for (CListNode& n : unlisted_->entries->nodes())
            if (n.entry && n.entry->chosen)
                out.push_back({nullptr, n.entry});
    return out;
}

void ContactModel::clearRecipientMarks()
{
    for (auto& g : groups_)
        if (g && g->members)
            for (CListNode& n : g->members->nodes()) {
                n.selected = false;
                if (n.entry) {
                    n.entry->chosen = false;
                    n.entry->sendState = 0;
                }
            }
    resetUnlistedRecipients();
}

} // namespace msgvw
