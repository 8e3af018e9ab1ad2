// integration/groupware/kestoi/savedoc.h — saving groupware documents into a
// library, and the property exchange that fills their profiles.
#pragma once

#include "integration/groupware/kestoi/saveopts.h"

#include "core/util/msg/dmmsg.h"

#include <cstdio>
#include <memory>

struct DocId;
struct AppIntOperation;

namespace kestoi {

// Messages and status lines the save and the send share.
inline constexpr UINT kCaption = 14110, kNotSavedYet = 14113, kStatusDeleting = 14137, kHelperText = 14150;
inline constexpr std::size_t kErrorTextSize = 512;

// The window's status lines of one call.
struct Status {
    static constexpr int kClose = 0, kTop = 2, kHeading = 3, kText = 4;
    HWND window;
    LONG opened = 0;
    explicit Status(HWND w) : window(w) {}
    ~Status() { close(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    void close() { vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kClose, 0, 0); }
    template <class... A>
    void heading(UINT id, A... args)
    {
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kHeading, 0, id, args...);
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kTop, 0, 0);
    }
    template <class... A>
    void text(UINT id, A... args)
    {
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kText, 0, id, args...);
    }
};

template <std::size_t N>
void putText(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// One operation record of the groupware integration, zero-filled, with the
// application's name and type and the window; freed with it.
struct Operation {
    VyxAppIntOperation op;
    Operation(int32_t cmd, HWND window);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    VyxAppIntDoc* entry(uint32_t i);
    // Appends the entry with the caller's profile (or none); the profile
    // stays the caller's and leaves the record before it is freed.
    void add(VyxAppIntDoc& entry, DmObj* lentProfile);
    // The API's result, else the record's status.
    HRESULT run();

private:
    bool lent_ = false;
};

// ---- Steps the send and attach share with the save
// What a save or send call works with: the library chosen, its
// configuration, the UI workspace and the options of the call (whose
// attachment lists go with it).
struct CallSetup {
    CallSetup();
    ~CallSetup();
    CallSetup(const CallSetup&) = delete;
    CallSetup& operator=(const CallSetup&) = delete;
    std::string library;
    std::unique_ptr<AppIntegrationCfg> cfg;
    Dispatch workspace;
    OptionsArray options;
};
// The desktop check, the library, its configuration and the workspace;
// proceed is false when the call ends here with the result.
HRESULT beginCall(HWND window, const VARIANT& ids, CallSetup* setup, bool* proceed);
// The ids of a VT_ARRAY value (E_INVALIDARG for another value).
HRESULT idsOf(const VARIANT& ids, std::vector<uint32_t>* out);
// The document of a note id in the database object; null when there is none.
HRESULT documentById(IDispatch* database, uint32_t id, Dispatch* document);
// The back-end database of the client's current database window.
HRESULT currentDatabase(IDispatch* workspace, Dispatch* database);

// ---- Sending, attaching and importing
HRESULT sendDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName);
HRESULT sendOneDoc(OptionsArray& options, const AppIntegrationCfg& cfg, const std::string& library, IDispatch* workspace,
                   IDispatch* document, const VARIANT& fieldName, bool several, bool fieldGiven, HWND window);
// The sent copy's stored attachments replaced by (or joined with) a pointer file.
HRESULT processAttachment(SaveOptions& options, IDispatch* target, IDispatch* workspace, HWND window);
// "([a] [b] ) " of the entries linked.
std::string closingTextOf(const std::vector<const AttachmentEntry*>& linked);
HRESULT attachDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName);
HRESULT importDoc(HWND window);

// The attach choice dialog: 1 with the choice (0 a pointer file, 1 copies), 2 cancelled.
inline constexpr UINT kAttachChoiceDialog = 14100;
enum AttachChoiceControl : int { kChoiceLabel = 14103, kChoicePointer = 14101, kChoiceCopies = 14102 };
int askAttachChoice(HWND owner, int* choice);

class AttachChoiceDialog : public plat::Dialog {
public:
    AttachChoiceDialog();
    int choice = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    static const plat::DialogTemplate& choiceTemplate();
};

HRESULT saveDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName);
HRESULT saveOneDoc(OptionsArray& options, const AppIntegrationCfg& cfg, const std::string& library, IDispatch* workspace,
                   IDispatch* document, const VARIANT& fieldName, bool several, bool fieldGiven, HWND window);
HRESULT saveNote(SaveOptions& options, IDispatch* document, IDispatch* workspace, HWND window, const VARIANT& fieldName,
                 bool* cancelled, DocId* documentId);

// The file name of a document's save (the name step and the extension step).
std::string saveFileName(const SaveOptions& options, IDispatch* document, HRESULT* hr);
// The text file of an item kind (1 to 5); E_FAIL when it cannot be opened.
HRESULT saveItemKindAsText(int kind, const char* target, IDispatch* document);
// The attachment's source name as a plain file name unique in the folder.
std::string safeAttachmentName(const std::string& source, const std::string& folder);

// The library operations; results: 0, 2 cancelled, or a failure.
HRESULT selectLibrary(std::string* library, HWND window);
HRESULT addDocument(DocId* docId, const std::string& path, DmObj* profile, SaveOptions& options, HWND window);
HRESULT linkDocuments(const DocId& parent, const DocId& child, const std::string& library, HWND window);
inline constexpr HRESULT kUserCancelled = 2;

// From the groupware document into the profile (made when the first pair needs it).
HRESULT exchangeProperties(DmObj** profile, IDispatch* document, const std::string& library, HWND window);
HRESULT getDocPropValue(char* out, std::size_t size, const char* itemSpec, IDispatch* document);

}  // namespace kestoi
