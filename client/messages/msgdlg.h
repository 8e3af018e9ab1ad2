// client/messages/msgdlg.h — the message window (dialog 15308), in which a
// person views a received message, writes a new one, forwards or answers
// one, and the send report (dialog 15313) shown after sending.
#pragma once

#include "client/messages/docref.h"
#include "platform/imagelist.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;
struct DocId;
struct VyxPoint;
struct utlVyxList;

namespace msgvw {

class CMsgVw;
struct CContactEntry;
struct CContactGroup;
struct CListNode;
struct ReceivedMessage;

inline constexpr UINT kMessageTemplate = 15308;
inline constexpr UINT kSendReportTemplate = 15313;

// Controls of the message window.
inline constexpr int kMsgRecipientsTree = 15326;
inline constexpr int kMsgTypedRecipient = 15340;
inline constexpr int kMsgAddRecipient = 15342;
inline constexpr int kMsgChooseRecipients = 15333;
inline constexpr int kMsgText = 15318;
inline constexpr int kMsgPriority = 15328;
inline constexpr int kMsgCode = 15327;
inline constexpr int kMsgTime = 15329;
inline constexpr int kMsgTextLabel = 15325;
inline constexpr int kMsgDocumentsBox = 15330;
inline constexpr int kMsgAddDocuments = 15302;
inline constexpr int kMsgDocuments = 15332;
inline constexpr int kMsgRemoveDocuments = 15310;
// The send report's list.
inline constexpr int kReportList = 15334;
// The recipient selection dialog: the contacts to choose from, the chosen
// ones, the buttons between them and a typed name.
inline constexpr UINT kRecipientsTemplate = 15315;
inline constexpr int kRcpAvailable = 15335;
inline constexpr int kRcpChosen = 15336;
inline constexpr int kRcpChoose = 15337;
inline constexpr int kRcpUnchoose = 15338;
inline constexpr int kRcpName = 15341;
inline constexpr int kRcpAddName = 15301;

// What the window asks of the desktop: the documents selected in it, a
// document's title in its library, and its document menu for a list of
// documents (tests replace them; the old ones are returned).
struct DesktopDocuments {
    HRESULT (*select)(utlVyxList* docIds, ClientLib* lib, HWND owner) = nullptr;
    void (*menu)(const VyxPoint* point, utlVyxList* docIds, const ClientLib* lib, HWND owner) = nullptr;
    std::string (*title)(const DocId& id, ClientLib* lib, HWND owner) = nullptr;
};
DesktopDocuments setDesktopDocuments(DesktopDocuments functions) noexcept;

class CMessageDlg final : public plat::Dialog {
public:
    // Recipient marks live as long as one window: it starts with a fresh
    // list of unlisted recipients and clears every mark when it goes.
    CMessageDlg(CMsgVw& view, UINT mode);
    ~CMessageDlg() override;

    UINT mode() const noexcept { return mode_; }
    bool shrunk() const noexcept { return shrunk_; }
    bool includesDocuments() const noexcept { return includeDocs_; }
    const std::vector<std::unique_ptr<DocumentReference>>& references() const noexcept { return references_; }
    // The recipient's entry or group a tree item stands for (null: the
    // "Unlisted" root, or no such item).
    const CContactEntry* treeEntry(plat::TreeItem item) const noexcept;
    const CContactGroup* treeGroup(plat::TreeItem item) const noexcept;

    // The text a forward or reply starts with: a header naming the sender and
    // the time, then the message, cut to what the text field holds.
    std::string QuotedText(const ReceivedMessage& message, UINT headerId) const;
    // The component's text for a message of the suite, else the name of the
    // person who sent it.
    std::string SenderName(const ReceivedMessage& message) const;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void placeControls();
    void moveBottomBelow(int controlId);
    void shrink();
    void setDocumentsChoice(bool include);
    void addReferenceRow(std::unique_ptr<DocumentReference> ref);
    void addTypedRecipient();
    void rebuildTree();
    void addDesktopDocuments();
    void removeDocuments();
    void documentMenu();
    int fileIcon(const std::string& fileName);

    CMsgVw& view_;
    UINT mode_;
    bool includeDocs_ = false;
    bool shrunk_ = false;
    std::vector<std::unique_ptr<DocumentReference>> references_;   // in row order
    struct TreeData {
        CContactGroup* group;
        CContactEntry* entry;
    };
    std::vector<TreeData> treeData_;   // a tree item's data is its index + 1
    plat::ImageListHandle recipientImages_, fileIcons_;
    std::vector<std::string> iconExtensions_;
};

// Chooses recipients from the contact lists: it changes the marks of the
// contact model and the unlisted recipients in place, so Cancel keeps what
// was done.
class CRecipientsDlg final : public plat::Dialog {
public:
    explicit CRecipientsDlg(CMsgVw& view);
    ~CRecipientsDlg() override;

    // The group and entry a tree item stands for (entry null: a group's
    // item, both null: "Unlisted" or no item).
    const CContactGroup* itemGroup(int tree, plat::TreeItem item) const noexcept;
    const CContactEntry* itemEntry(int tree, plat::TreeItem item) const noexcept;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    struct ItemData {
        CContactGroup* group;
        CContactEntry* entry;
    };
    const ItemData* data(int tree, plat::TreeItem item) const noexcept;
    // Clears the choice of the entry through this node; the entry stays
    // chosen while a node of another group still chooses it.
    void unmark(CListNode& node);
    bool passes(const CListNode& node) const;
    plat::TreeItem groupItem(int tree, const CContactGroup* group) const;
    plat::TreeItem ensureGroupItem(int tree, CContactGroup* group);
    plat::TreeItem childFor(int tree, plat::TreeItem parent, const CContactEntry* entry) const;
    void insertUser(int tree, plat::TreeItem parent, CContactGroup* group, CContactEntry* entry);
    plat::TreeItem unlistedRoot(bool create);
    void fillTrees();
    void fillGroup(int tree, CContactGroup* group, bool chosen);
    void addName();
    void choose(plat::TreeItem item);
    void unchoose();
    void dropEmptyGroup(int tree, plat::TreeItem item);

    CMsgVw& view_;
    std::vector<ItemData> data_;   // a tree item's data is its index + 1
    plat::ImageListHandle images_[2];
};

class CSendReportDlg final : public plat::Dialog {
public:
    explicit CSendReportDlg(CMsgVw& view);

    // The text of a recipient's send state.
    static std::string StateText(LONG state);

protected:
    bool onInitDialog() override;

private:
    CMsgVw& view_;
};

// The message window of a mode, run modally over the control.
void runMessageWindow(CMsgVw& view, UINT mode);

} // namespace msgvw
