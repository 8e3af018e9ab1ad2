// client/messages/contacts.h — the message view's contact lists: the buddy
// list and further lists the messaging server keeps, their groups and
// members as the messenger reports them, the list of lists kept in the view
// settings, the recipients typed in by name, and how contacts are shown.
#pragma once

#include "messaging/messenger/vyxprly.h"

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msgvw {

inline constexpr int kContactListSlots = 10;
inline constexpr int kContactGroupSlots = 25;
inline constexpr LONG kBuddyListType = 3;
inline constexpr LONG kUnlistedListType = 2;
inline constexpr std::size_t kContactTextChars = 256;   // id, name, nickname, list name
inline constexpr std::size_t kGroupNameChars = 259;
inline constexpr char kListSeparator = 0x04, kListFieldSeparator = 0x05;

// Edit states of lists, groups and memberships.
enum EditState : LONG { kUnchanged = 0, kAdded = 1, kRemoved = 2, kChanged = 3 };

struct CContactEntry {
    std::string id{}, name{}, nickname{};
    LONG kind = 0;   // the user type; 0 a group's placeholder, 1 a recipient typed in
    LONG status = 0;
    LONG sendState = 0;
    LONG reserved = 0;
    bool chosen = false;
};

struct CListNode {
    CContactEntry* entry = nullptr;
    LONG state = kUnchanged;
    bool selected = false;
};

// Nodes in order; an owning container deletes its entries with it.
class CNodeList {
public:
    explicit CNodeList(bool ownsEntries) : owns_(ownsEntries) {}
    ~CNodeList();
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;

    CListNode& append(CContactEntry* entry);
    // The node referring to the entry, or null.
    CListNode* find(const CContactEntry* entry);
    // Takes the node of the entry out (an owning container deletes the entry).
    void remove(const CContactEntry* entry);
    bool empty() const { return nodes_.empty(); }
    std::list<CListNode>& nodes() { return nodes_; }
    const std::list<CListNode>& nodes() const { return nodes_; }
    bool ownsEntries() const { return owns_; }

private:
    std::list<CListNode> nodes_;
    bool owns_;
};

struct CContactGroup {
    std::unique_ptr<CNodeList> members;   // refers to entries the lists own
    LONG groupType = 0;                   // 2 public, 1 private (the list editor's)
    LONG stored = 1;
    LONG state = kUnchanged;
    LONG kind = 1;
    std::string name;
    LONG listType = 0;
};

struct CContactList {
    std::unique_ptr<CNodeList> entries;   // owns its entries
    LONG listType = 0;
    LONG stored = 0;
    bool active = false;
    bool previousActive = false;
    std::string name, description;
    LONG editState = kUnchanged;
};

// Whether the list type is one the messaging server keeps.
inline bool isStoredListType(LONG type) { return type == kBuddyListType || (type >= 10 && type <= 14); }

// The lists, groups and unlisted recipients of one view. The messenger, when
// there is one, is told of every list that is added or removed.
class ContactModel {
public:
    ContactModel();
    ~ContactModel();

    void setMessenger(prly::IVyxMessenger* messenger) { messenger_ = messenger; }

    // Every list of the text (items "name 0x05 type 0x05 flag" joined by
    // 0x04), then the buddy list when the text named none.
    void parseListOfLists(const std::string& text);
    // The text of the lists as they are, in slot order, without deleted ones.
    std::string listOfListsText() const;
    // False when no slot is free or the name cannot stand in the list of
    // lists (empty, longer than its field, or holding a separator).
    bool addContactList(const std::string& name, LONG type, const std::string& description, bool active);
    void removeContactList(int slot, bool alsoOnMessenger);
    void removeAllContactLists();

    // A member reported by the messenger (its list update). While the lists
    // are being stored the report is held and taken once the sync ends, so
    // that the lists do not change under it.
    void onListEntry(LONG listType, LONG userType, LONG userStatus, LONG groupType, const std::string& groupName,
                     const std::string& userId, const std::string& userName, const std::string& nickname);
    CContactGroup* findGroup(LONG groupType, const std::string& name);
    // A new group in the first free slot, with no members yet; null when
    // every slot is taken.
    CContactGroup* newGroup(const std::string& name, LONG groupType, LONG listType);
    void attachGroupToList(CContactGroup& group, CContactList& list);
    // Whether the list holds the group (one of its members is the list's entry).
    static bool listHoldsGroup(const CContactList& list, const CContactGroup& group);

    // The list's storage text, as the messenger builds it: each group with
    // members (a public group alone), then its users.
    void buildListStorageText(const CContactList& list, VARIANT* storage) const;
    // Writes every changed list back through store (true once the server
    // has it) and returns the list of lists. A list the server did not take
    // stays as edited, still changed, and failed is told its slot; a stored
    // one is made again from what the server now holds.
    std::string syncContactLists(const std::function<bool(LONG type, VARIANT* storage)>& store,
                                 const std::function<void(int slot)>& failed);

    void resetUnlistedRecipients();
    // nameDisplay: 2 name, 3 nickname, else id; each falling back as it can.
    static std::string formatContactName(const CContactGroup* group, const CContactEntry* entry,
                                         const std::string& text, bool withGroupPrefix, int nameDisplay);
    static bool isContactShown(const CListNode& node, bool hideOffline);
    static bool isChosenInGroup(const CContactGroup& group, const CContactEntry& entry);

    // Whether a group's node stands for a contact of an active list (not a
    // group's placeholder).
    bool isListedContact(const CListNode& node) const;
    // The node whose id, nickname or name is the text (ignoring case): of
    // the groups first (one already chosen there wins, else the last found),
    // then of the unlisted recipients; null when none is.
    CListNode* findRecipient(const std::string& text);
    // Makes the typed text a recipient: the contact it names is chosen, or
    // else a new unlisted recipient is made (and returned) for it. Null for
    // an empty text or a contact chosen already.
    CListNode* chooseTypedRecipient(const std::string& text);

    // The recipients of a message in the order they are sent to: those of
    // the groups by group slot and node, then the unlisted ones.
    struct Recipient {
        CContactGroup* group;   // null for an unlisted recipient
        CContactEntry* entry;
    };
    std::vector<Recipient> recipientsInSendOrder();
    // Recipient marks live as long as one message window: every choice and
    // send state is cleared and the unlisted recipients are dropped.
    void clearRecipientMarks();

    CContactList* list(int slot) { return lists_[static_cast<std::size_t>(slot)].get(); }
    CContactGroup* group(int slot) { return groups_[static_cast<std::size_t>(slot)].get(); }
    CContactList* unlisted() { return unlisted_.get(); }

private:
    std::array<std::unique_ptr<CContactList>, kContactListSlots> lists_;
    std::array<std::unique_ptr<CContactGroup>, kContactGroupSlots> groups_;
    std::unique_ptr<CContactList> unlisted_;
    prly::IVyxMessenger* messenger_ = nullptr;

    struct HeldReport {
        LONG listType, userType, userStatus, groupType;
        std::string groupName, userId, userName, nickname;
    };
    bool syncing_ = false;
    std::vector<HeldReport> held_;
};

} // namespace msgvw
