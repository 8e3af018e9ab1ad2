// integration/office/outlook/outlook.h — the mail client's response object and
// its window handlers: one handler per explorer and inspector, each with its
// own bars, its item and the document work on it.
#pragma once

#include "integration/office/framework/appresponse.h"
#include "integration/office/outlook/mailmodel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace outlook {

using office::HostError;

inline constexpr int32_t kAppTypeMail = 7;
inline constexpr int32_t kHostDocMail = 13;
inline constexpr int kHandlerSlots = 50;
inline constexpr int kDocTypeCount = 10;
inline constexpr int kAttachmentLimit = 50;
inline constexpr int kContainerExplorer = 2;
inline constexpr int kContainerInspector = 3;

// The fields of a document type's rule word.
struct RuleWord {
    uint32_t word = 0;
    int itemTypeCode() const { return word & 0xF; }
    int saveFormatCode() const { return (word >> 4) & 0xF; }
    int namingMode() const { return (word >> 8) & 0x7; }
    int deleteRule() const { return (word >> 11) & 0x3; }
    int attachmentRule() const { return (word >> 13) & 0x7; }
    bool noAttachmentsCommand() const { return (word >> 16) & 0x1; }
    int saveOnSendRule() const { return (word >> 19) & 0x3; }
    int sendCheckRule() const { return (word >> 21) & 0x3; }
};

struct DocType {
    RuleWord rule;
    std::string nameTemplate;
};

// Where the mail client's fields stand in its integration configuration.
inline constexpr std::size_t kCfgOptionWord = 504;
// The library folder saved items are filed in, levels parted by '>'.
inline constexpr std::size_t kCfgSaveFolder = 512;
inline constexpr std::size_t kCfgSaveFolderSize = 257;
inline constexpr std::size_t kCfgDocTypes = 776;
inline constexpr std::size_t kCfgDocTypeSize = 656;
inline constexpr std::size_t kCfgDocTypeTemplate = 332;
inline constexpr std::size_t kCfgAttachmentWord = 7336;
inline constexpr std::size_t kCfgMenuDefinitions = 7348;
inline constexpr std::size_t kCfgMenuDefinitionSize = 148;
inline constexpr int kCfgMenuDefinitionCount = 70;
inline constexpr std::size_t kCfgAddOnsRole = 17708;
inline constexpr std::size_t kCfgAddOnsAdditions = 17712;

// The item kinds: type code of the configuration, class value of the host.
struct ItemKind {
    int typeCode;
    int itemClass;
};
inline constexpr ItemKind kItemKinds[] = {{1, mail::kClassMail},        {2, mail::kClassContact},
                                          {3, mail::kClassJournal},     {4, mail::kClassAppointment},
                                          {5, mail::kClassDistList},    {6, mail::kClassTask},
                                          {7, mail::kClassPost}};
bool supportedClass(int itemClass);
int typeCodeOfClass(int itemClass);   // 0 when not supported

// A save's choices, filled before the save-options dialog and read after it.
struct SaveOptions {
    struct Format {
        std::string text;
        int value;
    };
    std::vector<Format> formats;
    int preselected = 0;
    int format = mail::kSaveMsg;
    int option = 0;   // 0 item, 1 compound, 2 separate, 3 attachments only
    std::string fileName;
    mail::Attachments* attachments = nullptr;
    int count = 0;
    std::vector<std::string> attachmentNames;   // the listed ones, at most 50
    bool formatFixed = false, nameFixed = false, optionsFixed = false;
    std::array<bool, kAttachmentLimit> flags{};
};

// The save format of a configuration's code (-1: not fixed) and the
// extension of a save format (empty for others).
int saveFormatOfCode(int code);
const char* extensionOfFormat(int format);

// The save option and preselection of the attachment rule e for n
// attachments; false when there is nothing to save.
struct OptionPreset {
    int option;
    bool allSelected;
    bool fixed;
};
bool presetOfAttachmentRule(int e, int n, OptionPreset* preset);

// "month_day_year_hour_minute_second" of a UTC time.
std::string timeStampName(long long utcSeconds);

class MailResponse;

// The framework's menu machinery held per window; the tag carries the
// window's slot so that a click reaches its own handler.
class Handler;
class HandlerMenus : public office::AppResponse {
public:
    HandlerMenus(Handler& handler, const office::ClientApi& api);
    std::string buildTag(int menu, int entry) const override;
    void handleButtonClick(office::Control& control, bool& cancelDefault) override;
    std::vector<office::MenuTableEntry>& menu(int index) { return menus_[index]; }
    int& counter() { return menuCounter_; }
    std::vector<office::TopLevelEntry>& top() { return topLevel_; }

private:
    Handler& handler_;
};

class Handler : public mail::ItemEvents, public mail::WindowEvents, public std::enable_shared_from_this<Handler> {
public:
    Handler(MailResponse& owner, const office::ClientApi& api);
    ~Handler() override;

    // explorer or inspector by container (2, 3); holder: the table's slot.
    HRESULT init(void* window, int tag, std::shared_ptr<Handler>* holder, int container);
    void releaseHandler();

    // Events.
    void windowClose() override;
    void itemClose(bool& cancel) override;
    void itemSend(bool& cancel) override;

    // Menus and commands.
    HRESULT getMenus();
    void getAddOns();
    void configureMenus(bool build, office::CommandBars* bars);
    void handleButtonClick(office::Control& control, bool& cancelDefault);
    void executeCommand(const office::CommandData& command, bool& cancelDefault);
    bool appliesTo(int value) const;
    static bool needsSelection(LONG cmdId);

    // Saving items.
    bool saveItem();
    bool prepareSaveOptions(SaveOptions& options, mail::Attachments* attachments, int count);
    bool saveToLibrary(SaveOptions& options);
    std::string saveItemAs(const std::string& path, int format);
    std::string buildFileName();

    // Attachments.
    bool saveAttachments();
    bool saveAttachmentsToLibrary(const std::array<bool, kAttachmentLimit>& flags, mail::Attachments& attachments,
                                  int count);
    void attachLibraryDocuments();
    void attachFiles(bool pointerFile);
    HRESULT attachFileToItem(const std::string& path);
    bool checkAttachmentsOnSend();

    // Operations with the client.
    int32_t librarySelect(std::string& library);
    int32_t docAdd(VyxAppIntDoc* docId, const std::string& file, const std::string& library, DmObj* profile);
    int32_t linkCompoundChild(const VyxAppIntDoc& parent, const VyxAppIntDoc& child, const std::string& library);
    bool fileIntoSaveFolder(const VyxAppIntDoc& added);
    int32_t vyxCmdFunc(const office::CommandData& command);
    int32_t copyToLocal(std::string& file, int op, bool bit1, bool bit5);
    int32_t copyManyToLocal(std::vector<std::string>& files, int op, bool bit1, bool bit5, bool bit6);
    bool openFromLibrary(int op, bool bit1, bool bit5);
    HRESULT queryExchanges(DmObj** profile, const std::string& library);
    HRESULT getItemProperty(const std::string& name, std::string& text);

    // What tests read.
    int tag() const noexcept { return tag_; }
    int container() const noexcept { return container_; }
    int docType() const noexcept { return docType_; }
    int itemClass() const noexcept { return itemClass_; }
    bool closing() const noexcept { return closing_; }
    bool sending() const noexcept { return sending_; }
    int attachMode() const noexcept { return attachMode_; }
    const DocType& docTypeEntry(int index) const { return docTypes_[index]; }
    const std::vector<int>& appliesToValues() const noexcept { return appliesTo_; }
    HandlerMenus& menus() noexcept { return *menus_; }
    mail::Item* item() const noexcept { return item_; }

private:
    friend class HandlerMenus;
    mail::Item* itemOfKind();   // the current item when its kind is supported, else 13313 and null
    void advanceDocType();
    int32_t copyLocal(std::vector<std::string>& files, int op, int maxDocs, bool bit1, bool bit5, bool bit6);
    std::string askName();
    uint32_t optionWord() const;

    MailResponse& owner_;
    const office::ClientApi& api_;
    int container_ = 0;
    int tag_ = -1;
    std::shared_ptr<Handler>* holder_ = nullptr;
    mail::Application* app_ = nullptr;
    mail::Explorer* explorer_ = nullptr;
    mail::Inspector* inspector_ = nullptr;
    mail::Item* item_ = nullptr;
    mail::Item* advisedItem_ = nullptr;
    bool windowAdvised_ = false;
    int itemClass_ = mail::kClassNone;
    int docType_ = -1;
    std::unique_ptr<AppIntegrationCfg> cfg_;
    std::array<DocType, kDocTypeCount> docTypes_{};
    int attachMode_ = 0;
    int pointerFileSetting_ = 0;
    std::string saveFolder_;
    bool closing_ = false;
    bool sending_ = false;
    std::unique_ptr<HandlerMenus> menus_;
    std::vector<int> appliesTo_;   // of each top-level entry
};

// The mail client's response object: connection, the login once per
// connection, and the handler table.
class MailResponse : public mail::ApplicationEvents {
public:
    explicit MailResponse(const office::ClientApi& api = office::clientApi());
    ~MailResponse() override;

    HRESULT displayMessage(const std::string& message);
    // 0 connect, 4 disconnect; anything else does nothing.
    HRESULT doBehavior(mail::Application* application, int eventMap);

    void newExplorer(mail::Explorer& explorer) override;
    void newInspector(mail::Inspector& inspector) override;
    bool ensureLogin();
    HRESULT createHandler(void* window, int container);
    void releaseHandlers();

    void reportError(UINT textId, HRESULT hr, bool show);
    int reportQuestion(UINT textId, HRESULT hr);   // OK and Cancel, the button chosen
    void showComError(const HostError& error);
    std::string text(UINT id) const;
    int ask(UINT textId, UINT type, const std::vector<std::string>& inserts = {});

    mail::Application* app() const noexcept { return app_; }
    bool loggedIn() const noexcept { return loggedIn_; }
    int loginAttempts() const noexcept { return loginAttempts_; }
    Handler* handler(int slot) const { return slots_[slot].get(); }
    int handlerCount() const;
    const office::ClientApi& api() const noexcept { return api_; }

private:
    const office::ClientApi& api_;
    mail::Application* app_ = nullptr;
    std::array<std::shared_ptr<Handler>, kHandlerSlots> slots_;
    bool loggedIn_ = false;
    int loginAttempts_ = 0;
};

} // namespace outlook
