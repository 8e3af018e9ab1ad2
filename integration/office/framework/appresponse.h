// integration/office/framework/appresponse.h — the response object every office
// host library builds on: the decision to integrate, the suite's menus and
// buttons in the host, the document flows and the property exchange.
//
// One design for every host: a host library derives from AppResponse, gives
// its values (HostTraits) and overrides the few steps its host does
// differently. Everything runs on the host's user-interface thread.
#pragma once

#include "core/objects/records/clientcfgrecords.h"
#include "integration/office/framework/clientapi.h"
#include "integration/office/framework/hostmodel.h"
#include "platform/types.h"

#include <memory>
#include <string>
#include <vector>

class QanTraceLog;

namespace office {

// The values by which a host fills the framework.
struct HostTraits {
    int32_t appType;             // application type of every record
    int32_t hostDocCode;         // hostDocCode of every entry
    const char* hostWord;        // "Excel", "Word", "PowerPoint"
    UINT saveCloseCaption;       // caption of the save and close questions
    UINT integrateQuestion;      // text of the integration question
    UINT menuLeftKeyText;        // texts that begin a floating bar's saved-position keys
    UINT menuTopKeyText;
    UINT errorBoxStyle;          // icon of the COM-error box
    bool traces;                 // whether the object writes the framework's trace lines
};

inline constexpr int kMaxIntegratePrompts = 1;   // VYX_MAX_INTEGRATE_PROMPTS
inline constexpr int kMenuCount = 512;
inline constexpr int kMenuEntryCount = 64;
inline constexpr int kTopLevelCount = 8;
inline constexpr int kExchangeCount = 100;

// Bits of the host's integration option word in its configuration.
inline constexpr DWORD kOptionNoFileOpen = 0x1;
inline constexpr DWORD kOptionAskCopy = 0x2;
inline constexpr DWORD kOptionNoCloseHandling = 0x4;

enum MenuEntryType : int { kEntryEnd = 0, kEntryCommand = 1, kEntrySubmenu = 2, kEntryUserCommand = 3, kEntrySeparator = 4 };
enum MenuRole : int { kRoleMenuBar = 0, kRoleActiveMenuAdditions = 1, kRolePopup = 2, kRoleCmdBar = 3, kRoleCmdBarAdditions = 4 };
inline constexpr int kBarFloating = 4;

// The command part of a configured menu item.
struct CommandData {
    LONG cmdId = 0;
    char text1[65] = {};
    char text2[65] = {};
};

struct MenuTableEntry {
    CommandData command;
    std::string caption;
    int type = kEntryEnd;
    int position = 0;
    int submenu = 0;
    Control* control = nullptr;
    int controlId = 0;
};

struct TopLevelEntry {
    int rootMenu = 0;
    int role = 0;
    int position = 0;
    std::string caption;
};

// One value carried between a document property and a library attribute.
struct ExchangeEntry {
    char appSpec[256] = {};
    char libSpec[256] = {};
    char defaultValue[256] = {};
    int direction = 0;          // 0 library to document, 1 document to library
    int addOption = 0;          // 0 never, 1 ask, 3 always
    int refreshOption = 0;      // the word processor's field refresh: 0 never, 1 ask, 3 always
    int valueType = 1;          // always text
    int assignMode = 0;         // 0 replace, 1 append, 2 clear
    ProfileUpdateEntry source{};   // the configuration's entry, for the profile's assignment
};

// The answers of the Yes / Yes to all / No / None question.
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerAll = 1303;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerNone = 2;

// Mode of a property-exchange configuration (bits 5-6 of its flags word).
inline constexpr DWORD kExchangeModeAsk = 1;
inline constexpr DWORD kExchangeModeAlways = 2;

class AppResponse : public AppEvents {
public:
    AppResponse(const HostTraits& traits, const ClientApi& api = clientApi());
    ~AppResponse() override;

    // IAppResponse.
    HRESULT displayMessage(const std::string& message);
    // 0 connect, 4 disconnect.
    HRESULT doBehavior(Application* application, int eventMap);

    // The host's events.
    void documentOpen(Document& document) override;
    void documentBeforeClose(Document& document, bool& cancel) override;
    void windowBeforeRightClick(bool& cancel) override;

    // What tests and the host read.
    bool integrated() const noexcept { return integrated_; }
    int integratePromptCount() const noexcept { return integratePromptCnt_; }
    bool closingInProgress() const noexcept { return closingInProgress_; }
    const std::vector<TopLevelEntry>& topLevel() const noexcept { return topLevel_; }
    const MenuTableEntry& menuEntry(int menu, int entry) const { return menus_[menu][entry]; }
    int menuCount() const noexcept { return menuCounter_; }
    const ExchangeEntry& exchange(int index) const { return exchanges_[index]; }
    int exchangeCount() const noexcept;
    CommandBar* popupBar() const noexcept { return popupBar_; }

    // The framework's operations (public for the host libraries and tests).
    void queryIntegrate();
    void integrate(bool on);
    void handlePreIntegrationDocs();
    HRESULT getLibAndAppIntg(LibraryNames* names, AppIntegrationCfg* cfg);
    HRESULT getMenus();
    HRESULT getSubMenu(const LibraryNames& names, const char* menuCfgName, int* index, int depth = 0);
    void getAddOns(const AppIntegrationCfg& cfg);
    void configureMenus(bool install);
    HRESULT buildOutMenu(Controls& controls, int menu);
    HRESULT unadviseMenu(int menu);
    void redirectFileOpen(bool on);
    void saveMenuPosition(const TopLevelEntry& entry);
    void setSavedMenuPosition(const TopLevelEntry& entry, CommandBar& bar);
    // A host whose windows each hold bars puts its window into the tag.
    virtual std::string buildTag(int menu, int entry) const;
    virtual void handleButtonClick(Control& control, bool& cancelDefault);
    const MenuTableEntry* getCmdFromId(int controlId) const;

    bool fileOpen(int op, bool otherFiles, bool askCopy);
    bool fileSave(Document& document, int op);
    virtual bool fileClose(Document& document, bool closing);
    virtual bool oleInsert(Document& document, bool link);

    int32_t appIntDocOpen(std::string& file, int op, bool otherFiles, bool askCopy);
    // The library copy an insert puts into the document: the copy operation
    // asked again while the file type is refused; pathBuffer is what the
    // host passes (its folder part, if any, is the copy's folder).
    enum class InsertCopy { kChosen, kCancelled, kNotHandled };
    InsertCopy chooseInsertCopy(const std::string& pathBuffer, std::string& file);
    int32_t appIntDocOperation(VyxAppIntDoc& entry, int op, Document& document, bool showOptions);
    // appIntDocOperation's steps, giving what the client answered: S_OK once
    // it took the document.
    int32_t handOver(VyxAppIntDoc& entry, int op, Document& document, bool showOptions);
    // The file of a document that an add or check-in closed for the client,
    // which did not take it, opened again in the host.
    void reopenAfterUnfinishedHandOver(const std::string& file);
    int32_t appIntDocClose(const std::string& file, Document& document);
    // An add goes to the library given (chosen already) or else to the
    // file's or the one the person chooses.
    int32_t appIntDocAdd(Document& document, const std::string& file, const std::string* library = nullptr);
    int32_t appIntDocAddOrCheckin(Document& document, const std::string& file, int op,
                                  const std::string* library = nullptr);
    // Whether the file's name holds what the library does not keep in a
    // name (a line break, a tab); the person is told so then.
    bool refusedName(const std::string& file);
    // Whether the library takes an add from the person logged in; when it
    // does not, the client has said why.
    bool libraryTakesAdds(const std::string& library);
    int32_t appIntDocCheckin(Document& document, const std::string& file);
    int32_t appIntVyxCmdFunc(Document* document, const CommandData& command);
    HRESULT appIntDocUtilSetFileData(VyxAppIntDoc& entry, const std::string& file);
    bool appIntDocUtilIsTracked(std::string* library, const std::string& file);
    std::string appIntDocUtilGetTrackingValueByFileName(const char* name, const std::string& file);
    int32_t appIntDocUtilAskCloseOption(const std::string& file, bool ask);
    int32_t appIntDocUtilGetProfile(VyxAppIntDoc& entry, DmObj* profile);
    int32_t appIntLibrarySelect(std::string& library);
    bool appIntIsRunning();
    bool appIntHasActiveLib(int seconds, bool show);
    // A command that works in a library has one logged in: when none is,
    // the person is asked to log in on the desktop (and given the time to),
    // else told why nothing was done; false then.
    bool libraryForCommand();

    // Property exchange.
    void queryExchanges(int direction, const char* library);
    void openExchange(Document& document);
    HRESULT exchangeProperties(int direction, Document& document, VyxAppIntDoc& entry);
    std::string queryAppPropertyString(Document& document, const char* spec);
    std::string queryVyxPropertyString(const ExchangeEntry& entry, DmObj* profile, const PropValue& present);
    // The property and its value, or null; hr reports a failure.
    Property* getAppPropertyAndValue(Document& document, const ExchangeEntry& entry, PropValue& value, int& answer,
                                     HRESULT& hr);
    virtual HRESULT appPropertyStore(Document& document, const ExchangeEntry& entry, Property& property,
                                     const std::string& value, int& refreshAnswer);

    // Messages: resource texts of the language library, with %1... inserts.
    std::string text(UINT id) const;
    int ask(UINT textId, UINT captionId, UINT type, const std::vector<std::string>& inserts = {});
    int askYesAllNone(UINT textId, const std::string& insert);
    void reportError(UINT textId, HRESULT hr, bool show);
    void showHostError(const HostError& error);

protected:
    // Host hooks.
    virtual bool skipClose(Document&) { return false; }
    virtual uint32_t extraOperationFlags(int) const { return 0; }
    // The add option and the refresh option of a configuration entry.
    virtual void readEntryOptions(const ProfileUpdateEntry& source, ExchangeEntry& entry) const;
    // Called around the integration question (Word brings itself back to the front).
    virtual void afterQueryIntegrate() {}
    // Whether a connection finding these many documents open integrates at
    // once (a library being logged in).
    virtual bool integratesAtConnect(int documents) const { return documents > 0; }
    virtual UINT integrateQuestionStyle() const;
    int hostMajorVersion();
    // The object's own close of a document, which the host's close event ignores.
    void closeSelf(Document& document, std::optional<bool> saveChanges);
    // The same for a document an operation may have closed already.
    void closeLeftOpen(Document& document);

    void trace(int level, const char* format, ...) const;
    void traceError(int line, const char* text) const;

    Application& app() const { return *app_; }
    const HostTraits traits_;
    const ClientApi& api_;
    Application* app_ = nullptr;
    bool integrated_ = false;
    int integratePromptCnt_ = 0;
    bool closingInProgress_ = false;
    bool fileOpenRedirected_ = false;
    Control* fileOpenHandler_ = nullptr;
    CommandBar* popupBar_ = nullptr;
    std::vector<std::vector<MenuTableEntry>> menus_;
    int menuCounter_ = 0;
    std::vector<TopLevelEntry> topLevel_;
    std::vector<ExchangeEntry> exchanges_;
    std::unique_ptr<AppIntegrationCfg> cfg_;
    std::unique_ptr<QanTraceLog> log_;
};

} // namespace office
